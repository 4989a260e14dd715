// Archives are read through a windowed source of the platform's own
// instead of libzip's stdio file source: every archive, cut short at every
// length or damaged, opens or fails as libzip's own opening of the file
// says (with its consistency checks), and every entry reads to the same
// bytes or fails as libzip's own read of it does.
#include <zip.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "QORDiagnostics.h"
#include "QORRefPtr.h"
#include "QORTestSupport.h"
#include "QORZephArchive.h"

using namespace qortest;

namespace {

// What opening and reading an archive gives: the reason it does not open,
// or each entry's name and its bytes ("!" when it cannot be read).
struct Outcome {
  std::string reason;
  std::vector<std::pair<std::string, std::string>> entries;
  bool operator==(const Outcome& other) const = default;
};

void PrintTo(const Outcome& outcome, std::ostream* out) {
  *out << (outcome.reason.empty() ? "opened" : outcome.reason) << ", " << outcome.entries.size() << " entries";
}

// The plain way: libzip's own opening of the file and its own reads.
Outcome Plain(const std::string& path) {
  Outcome outcome;
  int code = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CHECKCONS | ZIP_RDONLY, &code);
  if (!archive) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    outcome.reason = "cannot open zip archive '" + path + "': " + zip_error_strerror(&error);
    zip_error_fini(&error);
    return outcome;
  }
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    const char* name = zip_get_name(archive, static_cast<zip_uint64_t>(i), 0);
    if (!name) continue;
    std::string bytes;
    zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
    bool ok = file != nullptr;
    char buffer[4096];
    for (zip_int64_t got = 0; ok && (got = zip_fread(file, buffer, sizeof buffer)) != 0;) {
      if (got < 0) ok = false;
      else bytes.append(buffer, static_cast<size_t>(got));
    }
    if (file && zip_fclose(file) != 0) ok = false;
    outcome.entries.emplace_back(name, ok ? bytes : "!");
  }
  zip_discard(archive);
  return outcome;
}

// The platform's way: the manager over the file, each entry asked for.
Outcome Platform(const std::string& path) {
  Outcome outcome;
  QORRefPtr<QORIZephImportManager> manager;
  std::string reason;
  if (QORZephArchive::Open(path.c_str(), manager.out(), &reason) < 0 || !manager) {
    outcome.reason = reason;
    return outcome;
  }
  for (int i = 0; i < manager->GetEntryCount(); ++i) {
    const QORUnicodeString name = manager->GetEntryName(i);
    unsigned char* buffer = nullptr;
    int size = 0;
    const bool ok = SUCCEEDED(manager->GetEntryBuffer(name, buffer, size)) && (buffer || size == 0);
    outcome.entries.emplace_back(name.ToUTF8(),
                                 ok && buffer ? std::string(reinterpret_cast<const char*>(buffer), static_cast<size_t>(size))
                                    : ok ? std::string() : "!");
    ::operator delete(buffer);
  }
  QORDiagnostics::Take();
  return outcome;
}

// Bytes that deflate poorly, so that entries stay larger than the source's
// window when compressed.
Bytes Noise(size_t size, unsigned seed) {
  Bytes bytes(size);
  for (auto& byte : bytes) {
    seed = seed * 1103515245u + 12345u;
    byte = static_cast<unsigned char>(seed >> 16);
  }
  return bytes;
}

std::vector<QORZephArchive::Entry> MixedEntries() {
  std::vector<QORZephArchive::Entry> entries;
  for (int i = 0; i < 40; ++i)
    entries.push_back(TextEntry("small_" + std::to_string(i) + ".xml", "<e n=\"" + std::to_string(i) + "\"/>"));
  entries.push_back(BinaryEntry("window.bin", Noise(4 * 1024, 1)));
  entries.push_back(BinaryEntry("larger.bin", Noise(100 * 1024, 2)));
  entries.push_back(TextEntry("empty.xml", ""));
  entries.push_back(BinaryEntry("after.bin", Noise(5000, 3)));
  return entries;
}

class ZipFileSource : public ::testing::TestWithParam<bool> {
protected:
  void SetUp() override { QORDiagnostics::SetEnabled(false); }
  TempDir _dir;
};

TEST_P(ZipFileSource, WholeArchivesReadAsLibzipReadsThem) {
  const std::string path = WriteZip(_dir.file("mixed.zip"), MixedEntries(), GetParam());
  const Outcome plain = Plain(path);
  ASSERT_TRUE(plain.reason.empty());
  EXPECT_EQ(Platform(path), plain);
}

TEST_P(ZipFileSource, ArchivesCutShortAtEveryLengthFailAsLibzipSays) {
  const Bytes whole = ReadFile(WriteZip(_dir.file("two.zip"), {TextEntry("a.xml", "<a>some text</a>"),
                                                                BinaryEntry("b.bin", Noise(600, 4))},
                                         GetParam()));
  const std::string path = _dir.file("cut.zip");
  for (size_t keep = 0; keep <= whole.size(); ++keep) {
    WriteFile(path, Bytes(whole.begin(), whole.begin() + static_cast<long>(keep)));
    EXPECT_EQ(Platform(path), Plain(path)) << keep << " of " << whole.size() << " bytes";
  }
}

TEST_P(ZipFileSource, DamagedBytesFailAsLibzipSays) {
  const Bytes whole = ReadFile(WriteZip(_dir.file("mixed.zip"), MixedEntries(), GetParam()));
  const std::string path = _dir.file("damaged.zip");
  // Every 997th byte flipped in turn: headers, names, data and the
  // central directory.
  for (size_t at = 0; at < whole.size(); at += 997) {
    Bytes damaged = whole;
    damaged[at] ^= 0x5A;
    WriteFile(path, damaged);
    EXPECT_EQ(Platform(path), Plain(path)) << "byte " << at;
  }
}

TEST(ZipFileSourceFiles, ThatAreNoArchivesFailAsLibzipSays) {
  TempDir dir;
  WriteFile(dir.file("empty.zip"), Bytes());
  WriteFile(dir.file("text.zip"), ToBytes("not an archive at all\n"));
  for (const std::string& path : {dir.file("empty.zip"), dir.file("text.zip"), dir.file("missing.zip"), dir.path()})
    EXPECT_EQ(Platform(path), Plain(path)) << path;
}

INSTANTIATE_TEST_SUITE_P(Ways, ZipFileSource, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Stored" : "Deflated");
                         });

}  // namespace
