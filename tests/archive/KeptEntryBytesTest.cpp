// Entries asked for again through GetEntryBuffer, answered from the copies
// the manager keeps, against a manager that keeps none and reads every
// request: the same result, the same bytes and the same diagnostics for
// every request of a long script, with entries on both sides of the size
// kept, more of them than the copies may hold together, a damaged entry, a
// missing one, and an inflate budget that runs out part way.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QORDiagnostics.h"
#include "QORTestArchives.h"
#include "QORTestSupport.h"
#include "detail/QORKeptEntryBytes.h"
#include "detail/QORZephImportManagerImpl.h"

namespace {

using qortest::TempDir;
using qortest::TextEntry;

// Text that does not repeat, so that it compresses little and the inflate
// budget is spent at about its size.
std::string Noise(size_t size, unsigned seed) {
  std::string text(size, ' ');
  for (size_t i = 0; i < size; ++i) {
    seed = seed * 1103515245u + 12345u;
    text[i] = static_cast<char>('!' + (seed >> 16) % 90);
  }
  return text;
}

constexpr size_t kLimit = QORKeptEntryBytes::kMostEntryBytes;

std::vector<std::string> Names() {
  std::vector<std::string> names = {"empty.bin", "one.bin", "at-limit.bin", "past-limit.bin", "damaged.bin",
                                    "missing.bin"};
  for (int i = 0; i < 12; ++i) names.push_back("small" + std::to_string(i) + ".bin");
  return names;
}

// Stored, so that the damaged entry's bytes can be found in the file.
std::string WriteArchive(const TempDir& dir) {
  qortest::Entries entries = {TextEntry("empty.bin", ""), TextEntry("one.bin", "1"),
                              TextEntry("at-limit.bin", Noise(kLimit, 1)),
                              TextEntry("past-limit.bin", Noise(kLimit + 1, 2)),
                              TextEntry("damaged.bin", "DAMAGED-" + Noise(2000, 3))};
  for (int i = 0; i < 12; ++i)
    entries.push_back(TextEntry("small" + std::to_string(i) + ".bin", Noise(10 * 1024 + i, 10 + i)));
  const std::string path = qortest::WriteZip(dir.file("kept.zip"), entries, /*store=*/true);
  EXPECT_TRUE(qortest::FlipBitAfter(path, "DAMAGED-", 3));
  return path;
}

struct Answer {
  HRESULT result;
  std::string bytes;
  std::vector<std::string> reasons;  // rule, subject, message and cause of each
  bool operator==(const Answer&) const = default;
};

Answer Ask(QORIZephImportManager& manager, const std::string& name) {
  unsigned char* buffer = nullptr;
  int size = 0;
  Answer answer{manager.GetEntryBuffer(name.c_str(), buffer, size), {}, {}};
  if (buffer) answer.bytes.assign(reinterpret_cast<const char*>(buffer), static_cast<size_t>(size));
  ::operator delete(buffer);
  for (const QORDiagnostic& reason : QORDiagnostics::Take())
    answer.reasons.push_back(reason.rule + "|" + reason.subject + "|" + reason.message + "|" + reason.cause);
  return answer;
}

struct KeptCase {
  const char* name;
  size_t keptBytes;   // what the keeping manager may hold together
  const char* inflateBudgetMiB;
};

void PrintTo(const KeptCase& c, std::ostream* out) { *out << c.name; }

class KeptEntryBytes : public testing::TestWithParam<KeptCase> {
protected:
  qortest::ListeningDiagnostics _diagnostics;
  TempDir _dir;
};

TEST_P(KeptEntryBytes, AnswersWhatReadingEveryRequestAnswers) {
  qortest::ScopedEnv budget("QOR_ARCHIVE_INFLATE_BUDGET_MB", GetParam().inflateBudgetMiB);
  const std::string path = WriteArchive(_dir);
  QORIZephImportManager* keeping = qortest::OpenZipManager(path);
  QORIZephImportManager* plain = qortest::OpenZipManager(path);
  ASSERT_TRUE(keeping && plain);
  ASSERT_EQ(QORZephSetKeptEntryBytes(keeping, GetParam().keptBytes), S_OK);
  ASSERT_EQ(QORZephSetKeptEntryBytes(plain, 0), S_OK);

  const std::vector<std::string> names = Names();
  unsigned state = 7;
  int served = 0;
  for (int step = 0; step < 600; ++step) {
    state = state * 1103515245u + 12345u;
    const std::string& name = names[(state >> 8) % names.size()];
    const Answer expected = Ask(*plain, name);
    const Answer got = Ask(*keeping, name);
    ASSERT_EQ(got, expected) << "step " << step << ", " << name;
    served += SUCCEEDED(got.result) ? 1 : 0;
  }
  EXPECT_GT(served, 0);
  keeping->Release();
  plain->Release();
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, KeptEntryBytes,
    testing::Values(KeptCase{"EverySmallEntryKept", QORKeptEntryBytes::kDefaultBytes, "1024"},
                    KeptCase{"FewerKeptThanAskedFor", 40 * 1024, "1024"},
                    KeptCase{"InflateBudgetRunsOut", QORKeptEntryBytes::kDefaultBytes, "1"}),
    [](const testing::TestParamInfo<KeptCase>& info) { return std::string(info.param.name); });

}  // namespace
