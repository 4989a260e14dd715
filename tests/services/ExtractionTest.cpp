// Extraction of archive entries named by URN into the folder that $QORTemp
// names: files, texture images and lists of shader image files.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "QORRmaImportServicesTestAccess.h"
#include "QORTestArchives.h"
#include "QORTestImportFixture.h"
#include "QORTestTrace.h"
#include "QORTexturePixelImage.h"

using namespace qortest;
using Access = QORRmaImportServicesTestAccess;
namespace fs = std::filesystem;

namespace {

// Every byte value, so that a text-mode copy or a stop at NUL shows.
Bytes AllBytes() {
  // Three rounds of 256 values give 768 bytes. The test that limits the file size to 100 relies on
  // this being longer than the limit.
  Bytes bytes;
  for (int round = 0; round < 3; ++round)
    for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<unsigned char>(b));
  return bytes;
}

// Tests call this a second time with the same sizes to get the bytes they expect in the extracted
// file, so equal arguments must always give equal bytes.
Bytes Png(int width = 2, int height = 2) { return EncodePNG(width, height, 3, TestPixels(width, height, 3)); }

// Takes the names directly inside the folder, without descending, and a symbolic link counts under
// its own name. As a set the result doesn't depend on the order in which the file system lists
// entries. A folder that doesn't exist makes the iterator throw.
std::set<std::string> Listing(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// Gives back an image reference the extraction handed out.
void GiveBack(QORTexturePixelImage*& image) {
  // Null is accepted, so a test can call this after an extraction that was expected to fail. The
  // pointer is taken by reference and nulled below, so a second call with the same variable does
  // nothing.
  if (!image) return;
  image->SubReference();  // the last reference: this frees the image
  image = nullptr;
}

// Every extraction operation fails for urn and hands nothing out.
void ExpectNothingExtracted(QORRmaImportServices& services, const std::string& urn) {
  // The checks are EXPECT and not ASSERT, so all three operations run even when one of them
  // misbehaves. The services object must already have its archive, and $QORTemp must be set as the
  // case needs it.
  QORUnicodeString path;
  EXPECT_EQ(Access::TranslateZephFileFromURN(services, urn.c_str(), path), E_FAIL);
  EXPECT_TRUE(path.IsEmpty());
  QORTexturePixelImage* image = nullptr;
  EXPECT_EQ(Access::TranslateZephImageFromURN(services, urn.c_str(), image), E_FAIL);
  EXPECT_EQ(image, nullptr);
  // Does nothing when the checks above hold. If an image was handed out after all, its reference
  // is returned here, so one failed case doesn't leave a loaded image behind for the next.
  GiveBack(image);
  // One URN that yields no path leaves the counts at 1 and 0. The list operation succeeds only
  // when both counts are equal, hence E_FAIL.
  QORListValQORUnicodeString urns, paths;
  urns.Append(urn.c_str());
  EXPECT_EQ(Access::ProjectShaderImageFiles(services, urns, paths), E_FAIL);
  EXPECT_EQ(paths.Size(), 0);
}

// The import fixture: $QORTemp names "out" inside the test's root folder.
class ExtractionTest : public ImportFixture {
protected:
  // Nothing was written except what the out folder holds.
  void ExpectNothingBesideOut() const { EXPECT_EQ(Listing(_root.path()), std::set<std::string>{"out"}); }
};

// The associated file is itself written as a URN, "urn:a:b:shader.fx", and only the text after its
// last colon names the entry and the written file. On the asking side only the "5" after the hash
// matters: no part of "urn:x:y.zeph" appears in the archive.
TEST_F(ExtractionTest, FileFromUrnCopiesTheEntryByteForByte) {
  CurrentArchive archive({RepImageEntry({{"5", "urn:a:b:shader.fx"}}), BinaryEntry("shader.fx", AllBytes())});
  QORRmaImportServices services;
  QORUnicodeString path;
  EXPECT_EQ(Access::TranslateZephFileFromURN(services, "urn:x:y.zeph#5", path), S_OK);
  EXPECT_EQ(path.ToUTF8(), Out("shader.fx"));
  EXPECT_EQ(ReadFile(Out("shader.fx")), AllBytes());
  ExpectNothingBesideOut();

  // A later extraction of the same entry overwrites the file.
  WriteFile(Out("shader.fx"), std::string("stale content that is longer than nothing"));
  // A fresh string, because outputs are not cleared by the operation: reusing the first one would
  // hide a call that succeeds without setting its path.
  QORUnicodeString again;
  EXPECT_EQ(Access::TranslateZephFileFromURN(services, "5", again), S_OK);  // a bare number is its own id
  EXPECT_EQ(again, path);
  EXPECT_EQ(ReadFile(Out("shader.fx")), AllBytes());
}

TEST_F(ExtractionTest, EmptyEntryGivesAnEmptyFile) {
  CurrentArchive archive({RepImageEntry({{"1", "empty.txt"}}), BinaryEntry("empty.txt", {})});
  QORRmaImportServices services;
  QORUnicodeString path;
  EXPECT_EQ(Access::TranslateZephFileFromURN(services, "#1", path), S_OK);
  // Existence is checked apart from the content, so that the empty read is known to come from a
  // file that is there. An entry of zero bytes is a success, not a missing entry.
  EXPECT_TRUE(FileExists(Out("empty.txt")));
  EXPECT_TRUE(ReadFile(Out("empty.txt")).empty());
}

TEST_F(ExtractionTest, ImageFromUrnLoadsTheWrittenFileWithOneReferenceForTheCaller) {
  // The sides differ, 3 by 2, so that swapped width and height would show in the size checks
  // below.
  CurrentArchive archive({RepImageEntry({{"8", "urn:img:tex.png"}}), BinaryEntry("tex.png", Png(3, 2))});
  QORRmaImportServices services;
  QORTexturePixelImage* image = nullptr;
  ASSERT_EQ(Access::TranslateZephImageFromURN(services, "urn:x#8", image), S_OK);
  // ASSERT, because the lines below go through the pointer and a null would crash the whole test
  // program instead of failing this test.
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetReferenceNumber(), 1);
  int width = 0, height = 0;
  image->GetSize(width, height);
  EXPECT_EQ(width, 3);
  EXPECT_EQ(height, 2);
  EXPECT_EQ(ReadFile(Out("tex.png")), Png(3, 2));
  // The image is listed under the full path of the written file. The tests that extract the same
  // entry again depend on this, since that path is how an already loaded image is found.
  EXPECT_EQ(std::string(image->GetListedPath().c_str()), Out("tex.png"));
  GiveBack(image);
}

TEST_F(ExtractionTest, ShaderImageFilesAppendOnePathPerExtractedFileInOrder) {
  CurrentArchive archive({RepImageEntry({{"1", "a.png"}, {"2", "urn:q:b.png"}}), BinaryEntry("a.png", Png()),
                          BinaryEntry("b.png", Png(1, 1))});
  QORRmaImportServices services;
  QORListValQORUnicodeString urns, paths;
  // The order 2, 1, 2 differs from the document order 1, 2 and repeats an id. The result b, a, b
  // therefore shows that paths follow the URN list and that a repeated URN adds its path again.
  urns.Append("urn:x#2");
  urns.Append("urn:x#1");
  urns.Append("2");
  EXPECT_EQ(Access::ProjectShaderImageFiles(services, urns, paths), S_OK);
  ASSERT_EQ(paths.Size(), 3);
  // This list type counts from 1, so the valid indexes here are 1 to 3.
  EXPECT_EQ(paths[1].ToUTF8(), Out("b.png"));
  EXPECT_EQ(paths[2].ToUTF8(), Out("a.png"));
  EXPECT_EQ(paths[3].ToUTF8(), Out("b.png"));
  EXPECT_EQ(ReadFile(Out("a.png")), Png());

  // No URNs and no paths are equal counts, 0 and 0, so an empty request succeeds.
  QORListValQORUnicodeString none, nonePaths;
  EXPECT_EQ(Access::ProjectShaderImageFiles(services, none, nonePaths), S_OK);
  EXPECT_EQ(nonePaths.Size(), 0);
}

// Side by side: what id 0 does to each operation.
TEST_F(ExtractionTest, UrnWithoutUsableIdNamesNothing) {
  // Elements whose "id" reads as 0 must never match, whatever the URN.
  CurrentArchive archive({RepImageEntry({{"0", "zero.bin"}, {"", "empty.bin"}, {"abc", "garbage.bin"},
                                         {"x5", "x5.bin"}, {"7", "seven.bin"}}),
                          BinaryEntry("zero.bin", {1}), BinaryEntry("empty.bin", {2}),
                          BinaryEntry("garbage.bin", {3}), BinaryEntry("x5.bin", {4}),
                          BinaryEntry("seven.bin", {7})});
  QORRmaImportServices services;
  // All of these read as 0 by different ways: a written zero ("#0", "#00", "#-0"), nothing after
  // the hash, text without a leading number ("#abc"), or no hash at all, where the whole text is
  // read ("x7"). In "urn:a#7#x" and "7#0" a 7 is present, but the text after the last hash
  // decides, so seven.bin must stay untouched.
  for (const char* urn : {"urn:a:b#0", "urn:a:b#", "urn:a:b#abc", "", "#", "urn:a:b", "urn:a#7#x", "7#0", "x7",
                          "urn:a:b#00", "urn:a:b#-0"}) {
    SCOPED_TRACE(urn);
    QORUnicodeString path;
    EXPECT_EQ(Access::TranslateZephFileFromURN(services, urn, path), E_FAIL);
    EXPECT_TRUE(path.IsEmpty());
    QORTexturePixelImage* image = nullptr;
    EXPECT_EQ(Access::TranslateZephImageFromURN(services, urn, image), E_FAIL);
    EXPECT_EQ(image, nullptr);
  }
  // Checked before the list operation below, which does write a file into this folder.
  EXPECT_TRUE(Listing(_out).empty());

  // The list passes over such a URN and goes on with the next one; the
  // counts then differ.
  QORListValQORUnicodeString urns, paths;
  // The first URN adds nothing and the second adds one path, so 1 path stands against 2 URNs and
  // the result is E_FAIL. The failure doesn't undo the work: the path stays in the list and
  // seven.bin stays on disk, so a caller can't take E_FAIL to mean that nothing was written.
  urns.Append("urn:a:b#0");
  urns.Append("urn:a:b#7");
  EXPECT_EQ(Access::ProjectShaderImageFiles(services, urns, paths), E_FAIL);
  ASSERT_EQ(paths.Size(), 1);
  EXPECT_EQ(paths[1].ToUTF8(), Out("seven.bin"));
  EXPECT_EQ(Listing(_out), std::set<std::string>{"seven.bin"});
}

TEST_F(ExtractionTest, IdsComeFromTheTextAfterTheLastHashAndCompareAs32BitValues) {
  // Ids on the element side go through the same kind of reading as those in the URN: " 13" loses
  // its leading blank and matches 13, and "-2" becomes 4294967296 - 2 = 4294967294, which the last
  // case asks for as a positive number.
  CurrentArchive archive({RepImageEntry({{"4294967295", "max.bin"}, {"12", "twelve.bin"}, {" 13", "blank.bin"},
                                         {"1", "one.bin"}, {"-2", "minus-two.bin"}}),
                          BinaryEntry("max.bin", {1}), BinaryEntry("twelve.bin", {2}),
                          BinaryEntry("blank.bin", {3}), BinaryEntry("one.bin", {4}),
                          BinaryEntry("minus-two.bin", {5})});
  struct Case {
    const char* urn;
    const char* file;
  };
  // The wrapping case works out as 4294967297 - 4294967296 = 1, so it finds the element with id
  // "1".
  const Case cases[] = {
      {"urn:a:b#-1", "max.bin"},   // -1 as "%d" is 4294967295 as "%u"
      {"urn:a:b#4294967295", "max.bin"},
      {"urn:a#b#12", "twelve.bin"},  // several "#": the last one counts
      {"a#12#12", "twelve.bin"},
      {"urn:a:b#12abc", "twelve.bin"},  // the number at the front of the text
      {"urn:a:b#13", "blank.bin"},
      {"urn:a:b#4294967297", "one.bin"},  // beyond 32 bits: wraps
      {"urn:a:b#4294967294", "minus-two.bin"},
  };
  QORRmaImportServices services;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.urn);
    QORUnicodeString path;
    EXPECT_EQ(Access::TranslateZephFileFromURN(services, c.urn, path), S_OK);
    EXPECT_EQ(path.ToUTF8(), Out(c.file));
  }
  // Three ways to miss: -12 wraps to 4294967284, which no element has; "12#" leaves empty text
  // after its last hash and so reads as 0; and 99 is a usable id that simply isn't in the
  // document.
  for (const char* urn : {"urn:a:b#-12", "urn:a:b#12#", "urn:a:b#99"}) {
    SCOPED_TRACE(urn);
    QORUnicodeString path;
    EXPECT_EQ(Access::TranslateZephFileFromURN(services, urn, path), E_FAIL);
    EXPECT_TRUE(path.IsEmpty());
  }
}

// The extraction writes the file anew before it asks the list; identical
// bytes leave the listed image standing, and the caller receives one more
// reference on it.
TEST_F(ExtractionTest, ImageExtractedAgainUnchangedComesBackWithOneMoreReference) {
  CurrentArchive archive({RepImageEntry({{"8", "tex.png"}}), BinaryEntry("tex.png", Png())});
  QORRmaImportServices services;
  QORTexturePixelImage* first = nullptr;
  ASSERT_EQ(Access::TranslateZephImageFromURN(services, "#8", first), S_OK);
  ASSERT_NE(first, nullptr);

  // Capturing starts only after the first extraction, so the count below covers the second call
  // alone.
  TraceCapture capture;
  QORTexturePixelImage* second = nullptr;
  ASSERT_EQ(Access::TranslateZephImageFromURN(services, "#8", second), S_OK);
  const std::string text = capture.Text();
  // Pointer equality is the point here: equal content alone would also hold for a second image
  // loaded from the same bytes.
  EXPECT_EQ(second, first);
  EXPECT_EQ(first->GetReferenceNumber(), 2);
  // The image call and the file extraction it makes.
  EXPECT_EQ(Count(text, "QORRmaImportServices::TranslateZephImageFromURN\n"), 2) << text;
  GiveBack(second);
  // Reading the count through first is valid only because first still holds its own reference
  // after second was given back.
  EXPECT_EQ(first->GetReferenceNumber(), 1);
  GiveBack(first);
}

// Other bytes under the same name make a new image; the earlier one keeps
// its holder's reference and leaves the list.
TEST_F(ExtractionTest, ImageExtractedAgainChangedIsLoadedAfresh) {
  CurrentArchive archive({RepImageEntry({{"8", "tex.png"}}), BinaryEntry("tex.png", Png(2, 2))});
  QORRmaImportServices services;
  QORTexturePixelImage* first = nullptr;
  ASSERT_EQ(Access::TranslateZephImageFromURN(services, "#8", first), S_OK);
  ASSERT_NE(first, nullptr);
  {
    CurrentArchive changed({RepImageEntry({{"8", "tex.png"}}), BinaryEntry("tex.png", Png(3, 1))});
    // A new services object is made after the nested archive, because an object works with the
    // archive that was current when it was constructed. The outer one would still extract the 2 by
    // 2 image.
    QORRmaImportServices again;
    QORTexturePixelImage* second = nullptr;
    ASSERT_EQ(Access::TranslateZephImageFromURN(again, "#8", second), S_OK);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    int width = 0, height = 0;
    EXPECT_EQ(second->GetSize(width, height), S_OK);
    EXPECT_EQ(width, 3);
    EXPECT_EQ(second->GetReferenceNumber(), 1);
    EXPECT_EQ(std::string(second->GetListedPath().c_str()), Out("tex.png"));
    // The first image must outlive its replacement: its holder still has one reference, so it may
    // not be freed, and its empty listed path shows that a later lookup of tex.png can't find it.
    EXPECT_EQ(first->GetReferenceNumber(), 1);
    EXPECT_TRUE(first->GetListedPath().IsEmpty());
    GiveBack(second);
  }
  GiveBack(first);
}

TEST_F(ExtractionTest, DuplicateIdsAreAllExtractedInDocumentOrder) {
  // Id 3 stands before and after id 4, so a walk that stops at the first match, or at the first
  // element that differs, would miss second.png.
  CurrentArchive archive({RepImageEntry({{"3", "first.png"}, {"4", "other.png"}, {"3", "second.png"}}),
                          BinaryEntry("first.png", Png(1, 1)), BinaryEntry("other.png", Png()),
                          BinaryEntry("second.png", Png(2, 1))});
  QORRmaImportServices services;

  QORUnicodeString path;
  EXPECT_EQ(Access::TranslateZephFileFromURN(services, "#3", path), S_OK);
  // A single output can hold only one path, so the last successful match wins, while the listing
  // below shows that the first match was written to disk as well.
  EXPECT_EQ(path.ToUTF8(), Out("second.png"));
  EXPECT_EQ(Listing(_out), (std::set<std::string>{"first.png", "second.png"}));

  // The later image replaces the earlier, whose reference is given back.
  QORTexturePixelImage* image = nullptr;
  ASSERT_EQ(Access::TranslateZephImageFromURN(services, "#3", image), S_OK);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(std::string(image->GetListedPath().c_str()), Out("second.png"));
  EXPECT_EQ(image->GetReferenceNumber(), 1);
  // Both matches were loaded on the way, yet only one image more than the fixture's starting count
  // _images remains. Without the release of first.png's image the difference would be 2.
  EXPECT_EQ(QORTexturePixelImage::GetLoadedImageCount(), _images + 1);
  GiveBack(image);

  // One path per match: two for one URN, so the counts differ.
  QORListValQORUnicodeString urns, paths;
  urns.Append("#3");
  EXPECT_EQ(Access::ProjectShaderImageFiles(services, urns, paths), E_FAIL);
  ASSERT_EQ(paths.Size(), 2);
  EXPECT_EQ(paths[1].ToUTF8(), Out("first.png"));
  EXPECT_EQ(paths[2].ToUTF8(), Out("second.png"));
}

TEST_F(ExtractionTest, PathJoinsTheFolderAndTheNameWithThePlatformSeparatorOnly) {
  CurrentArchive archive({RepImageEntry({{"2", "a.bin"}}), BinaryEntry("a.bin", {9, 8})});
  QORRmaImportServices services;
  // The folder already ends in a separator and the join adds another without looking, which gives
  // "//a.bin". POSIX reads repeated slashes as one, so the file is still found under Out("a.bin").
  // The variable $QORTemp is changed after the services object was made, and the new value counts,
  // so it is read on each call.
  const std::string withSeparator = _out + "/";
  ScopedEnv temp("QORTemp", withSeparator.c_str());
  QORUnicodeString path;
  EXPECT_EQ(Access::TranslateZephFileFromURN(services, "#2", path), S_OK);
  EXPECT_EQ(path.ToUTF8(), _out + "//a.bin");
  EXPECT_EQ(ReadFile(Out("a.bin")), (Bytes{9, 8}));
  EXPECT_EQ(path.SearchSubString("\\"), -1);
  ExpectNothingBesideOut();
}

// Side by side: a match whose file cannot be written sets no output.
TEST_F(ExtractionTest, WithoutAWritableFolderNothingIsWrittenAndNothingIsSet) {
  CurrentArchive archive({RepImageEntry({{"6", "tex.png"}}), BinaryEntry("tex.png", Png())});
  QORRmaImportServices services;
  // These strings must outlive the cases table, which keeps only their c_str() pointers.
  const std::string regularFile = _root.file("plain");
  WriteFile(regularFile, std::string("x"));
  const std::string missing = _root.file("missing");

  struct Case {
    const char* what;
    const char* temp;  // null: unset
  };
  // "/proc" is used because procfs takes no new files even from the superuser, so the case holds
  // whatever user runs the tests.
  const Case cases[] = {{"unset", nullptr}, {"empty", ""}, {"a regular file", regularFile.c_str()},
                        {"a missing folder", missing.c_str()}, {"a folder no one may write", "/proc"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedEnv temp("QORTemp", c.temp);
    ExpectNothingExtracted(services, "#6");
  }
  // The name "missing" is absent from the root folder, so the extraction doesn't create the folder
  // that $QORTemp names.
  EXPECT_EQ(Listing(_root.path()), (std::set<std::string>{"out", "plain"}));
  EXPECT_TRUE(Listing(_out).empty());
  EXPECT_EQ(ReadFile(regularFile), ToBytes("x"));
}

// A $QORTemp whose bytes are not UTF-8 cannot be named faithfully: read as
// text it would spell another folder (here one that exists beside it).
TEST_F(ExtractionTest, FolderNameThatIsNotUtf8GetsNoFile) {
  CurrentArchive archive({RepImageEntry({{"6", "tex.png"}}), BinaryEntry("tex.png", Png())});
  QORRmaImportServices services;
  // The byte 0xFF can't occur in UTF-8, and a lenient decoder puts U+FFFD in its place, which is
  // encoded as EF BF BD. Both folders are created, so a write to either would succeed and show in
  // the listings; only the refusal of the name can keep both empty.
  const std::string named = _root.file("dir\xFF");
  const std::string lookalike = _root.file("dir\xEF\xBF\xBD");  // the same name with U+FFFD
  fs::create_directory(named);
  fs::create_directory(lookalike);
  ScopedEnv temp("QORTemp", named.c_str());

  ExpectNothingExtracted(services, "#6");

  EXPECT_TRUE(Listing(named).empty());
  EXPECT_TRUE(Listing(lookalike).empty());
}

TEST_F(ExtractionTest, ReadOnlyFolderGetsNoFile) {
  CurrentArchive archive({RepImageEntry({{"6", "a.bin"}}), BinaryEntry("a.bin", {1})});
  QORRmaImportServices services;
  ::chmod(_out.c_str(), 0500);
  // Mode 0500 lets the owner list and enter the folder but not create files in it. The superuser
  // passes such checks, so the write would succeed and the test would prove nothing. The mode is
  // restored before the skip, since GTEST_SKIP returns from the test.
  if (::access(_out.c_str(), W_OK) == 0) {
    ::chmod(_out.c_str(), 0700);
    GTEST_SKIP() << "permissions do not bind this user";
  }
  QORUnicodeString path;
  // EXPECT and not ASSERT, so that a failure here still reaches the chmod below that makes the
  // folder writable again.
  EXPECT_EQ(Access::TranslateZephFileFromURN(services, "#6", path), E_FAIL);
  EXPECT_TRUE(path.IsEmpty());
  ::chmod(_out.c_str(), 0700);
  EXPECT_TRUE(Listing(_out).empty());
}

// A file that opens but cannot take all the bytes is no extracted file,
// and no part of it stays behind under the entry's name: a file size limit
// below the entry's size makes the write fail part way.
TEST_F(ExtractionTest, WriteThatFailsPartWaySetsNothing) {
  CurrentArchive archive({RepImageEntry({{"6", "big.bin"}}), BinaryEntry("big.bin", AllBytes())});
  QORRmaImportServices services;

  // The limit holds for the whole process, so the saved value is read before anything is changed.
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // The default action of SIGXFSZ ends the process. With the signal ignored, a write beyond the
  // limit returns an error instead, which is the failure the test wants. This must come before the
  // limit is lowered.
  void (*oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limited = saved;
  // Only the soft limit goes down. The hard limit stays as it was, so an unprivileged process may
  // raise the soft one again afterwards. Of the entry's 768 bytes at most 100 fit.
  limited.rlim_cur = 100;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);

  QORUnicodeString path;
  // Results are only stored while the limit is in force and checked after it is lifted, so that
  // output written by the checks themselves isn't cut short.
  const HRESULT file = Access::TranslateZephFileFromURN(services, "#6", path);
  QORListValQORUnicodeString urns, paths;
  urns.Append("#6");
  const HRESULT list = Access::ProjectShaderImageFiles(services, urns, paths);

  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_EQ(file, E_FAIL);
  EXPECT_TRUE(path.IsEmpty());
  EXPECT_EQ(list, E_FAIL);
  EXPECT_EQ(paths.Size(), 0);
  // An empty folder means that the partly written file was removed after both calls, not just left
  // out of the results.
  EXPECT_TRUE(Listing(_out).empty());
}

TEST_F(ExtractionTest, SymbolicLinkWhereTheFileGoesIsNotFollowed) {
  CurrentArchive archive({RepImageEntry({{"6", "tex.png"}}), BinaryEntry("tex.png", Png())});
  QORRmaImportServices services;
  const std::string target = _root.file("target.txt");
  // The target exists and has known content, so writing through the link would succeed and replace
  // "keep me". The link itself must also survive: it is neither removed nor replaced by a regular
  // file.
  WriteFile(target, std::string("keep me"));
  fs::create_symlink(target, Out("tex.png"));

  ExpectNothingExtracted(services, "#6");

  EXPECT_EQ(ReadFile(target), ToBytes("keep me"));
  EXPECT_TRUE(fs::is_symlink(Out("tex.png")));
}

TEST_F(ExtractionTest, LaterFailingMatchLeavesTheEarlierGoodOutput) {
  // Five matches for one id, each with its own outcome: good.png extracts, missing.png has no
  // entry, link.png meets the symbolic link created below, sub/good.png is not a plain name, and
  // corrupt.png extracts but doesn't decode. One success is enough for S_OK.
  CurrentArchive archive({RepImageEntry({{"9", "good.png"}, {"9", "missing.png"}, {"9", "link.png"},
                                         {"9", "sub/good.png"}, {"9", "corrupt.png"}}),
                          BinaryEntry("good.png", Png()), BinaryEntry("link.png", Png()),
                          BinaryEntry("sub/good.png", Png()),
                          BinaryEntry("corrupt.png", ToBytes("not an image"))});
  const std::string target = _root.file("target.txt");
  WriteFile(target, std::string("keep me"));
  fs::create_symlink(target, Out("link.png"));
  QORRmaImportServices services;

  // corrupt.png is written (a file, not an image), so it is the file's path.
  QORUnicodeString path;
  EXPECT_EQ(Access::TranslateZephFileFromURN(services, "#9", path), S_OK);
  EXPECT_EQ(path.ToUTF8(), Out("corrupt.png"));

  // As an image it does not load: the good image stays the output.
  QORTexturePixelImage* image = nullptr;
  ASSERT_EQ(Access::TranslateZephImageFromURN(services, "#9", image), S_OK);
  ASSERT_NE(image, nullptr);
  // The failed load of corrupt.png comes after good.png was already set, so the earlier reference
  // must be given back only once a later image has really loaded. Releasing it beforehand would
  // leave the caller with a freed image.
  EXPECT_EQ(std::string(image->GetListedPath().c_str()), Out("good.png"));
  EXPECT_EQ(image->GetReferenceNumber(), 1);
  GiveBack(image);

  EXPECT_EQ(ReadFile(target), ToBytes("keep me"));
  // Here link.png is the link itself, not an extracted file, and no "sub" folder was made for the
  // entry with a slash in its name.
  EXPECT_EQ(Listing(_out), (std::set<std::string>{"good.png", "link.png", "corrupt.png"}));
  EXPECT_EQ(Listing(_root.path()), (std::set<std::string>{"out", "target.txt"}));
}

TEST_F(ExtractionTest, FailingMatchBeforeAGoodOneStillSucceeds) {
  // The mirror of the test above: a failure in front neither ends the walk nor fixes the result,
  // so the call returns S_OK as soon as one match is extracted.
  CurrentArchive archive({RepImageEntry({{"9", "missing.bin"}, {"9", "good.bin"}}),
                          BinaryEntry("good.bin", {1, 2, 3})});
  QORRmaImportServices services;
  QORUnicodeString path;
  EXPECT_EQ(Access::TranslateZephFileFromURN(services, "#9", path), S_OK);
  EXPECT_EQ(path.ToUTF8(), Out("good.bin"));
}

TEST_F(ExtractionTest, AssociatedFilesThatNameNoPlainEntryArePassedOver) {
  // Each of these names but the empty one is also an entry of the archive,
  // so only the name itself can keep it from being written.
  const char* names[] = {"..", ".", "sub/a.bin", "sub\\a.bin", "/abs.bin", "../escape.bin", "..\\escape.bin", ""};
  std::vector<QORZephArchive::Entry> entries;
  std::vector<RepImage> reps;
  // Ids start at 1 because 0 matches nothing and would make a case pass for the wrong reason.
  // After the 8 names and the 2 extra elements id is 11, so the loop below asks for 1 to 10, and
  // id i belongs to reps[i - 1].
  int id = 1;
  for (const char* name : names) {
    if (*name) entries.push_back(BinaryEntry(name, {1, 2}));
    reps.push_back({std::to_string(id++), std::string("urn:a:b:") + name});
  }
  reps.push_back({std::to_string(id++), "urn:a:b:absent.bin"});  // no such entry
  reps.push_back({std::to_string(id++), ""});                    // no file named
  entries.push_back(RepImageEntry(reps));
  CurrentArchive archive(entries);
  QORRmaImportServices services;

  for (int i = 1; i < id; ++i) {
    SCOPED_TRACE(reps[static_cast<size_t>(i - 1)].associatedFile);
    const std::string urn = "#" + std::to_string(i);
    ExpectNothingExtracted(services, urn);
  }
  EXPECT_TRUE(Listing(_out).empty());
  ExpectNothingBesideOut();
}

TEST_F(ExtractionTest, RepresentationImageEntryMissingMalformedOrWithOtherTags) {
  struct Case {
    const char* what;
    const char* xml;  // null: no such entry
  };
  // The accepted shape is a root element, QORRepImage groups as its children, and
  // QORRepresentationImage elements as children of a group, with exact tag and attribute spelling.
  // Each well-formed case breaks one part of that shape and keeps id 5 and a.bin, so nothing else
  // can explain the failure.
  const Case cases[] = {
      {"missing", nullptr},
      {"malformed", "<Root><QORRepImage><QORRepresentationImage id=\"5\" associatedFile=\"a.bin\"/></Root>"},
      {"not XML", "\x01\x02garbage"},
      {"empty", ""},
      {"group under another tag",
       "<Root><RepImage><QORRepresentationImage id=\"5\" associatedFile=\"a.bin\"/></RepImage></Root>"},
      {"image under another tag", "<Root><QORRepImage><Image id=\"5\" associatedFile=\"a.bin\"/></QORRepImage></Root>"},
      {"images directly under the root",
       "<QORRepImage><QORRepresentationImage id=\"5\" associatedFile=\"a.bin\"/></QORRepImage>"},
      {"one level too deep",
       "<Root><QORRepImage><x><QORRepresentationImage id=\"5\" associatedFile=\"a.bin\"/></x></QORRepImage></Root>"},
      {"tag case differs",
       "<Root><qorrepimage><QORRepresentationImage id=\"5\" associatedFile=\"a.bin\"/></qorrepimage></Root>"},
      {"id attribute under another name",
       "<Root><QORRepImage><QORRepresentationImage ID=\"5\" associatedFile=\"a.bin\"/></QORRepImage></Root>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The entry holds a valid PNG although it is called a.bin, so the image operation can't fail
    // merely because the bytes don't decode.
    std::vector<QORZephArchive::Entry> entries{BinaryEntry("a.bin", Png())};
    // Null leaves the entry out, while "" adds an entry without content; the two are separate
    // cases.
    if (c.xml) entries.push_back(TextEntry("QORRepImage.zeph", c.xml));
    CurrentArchive archive(entries);
    QORRmaImportServices services;
    ExpectNothingExtracted(services, "#5");
  }
  EXPECT_TRUE(Listing(_out).empty());
}

TEST_F(ExtractionTest, SeveralGroupsAndOtherChildrenAreWalked) {
  // The walk passes over text, comments and foreign elements and continues into the second group.
  // It looks only at direct children of a group, so nested.bin stays unextracted even though its
  // id matches and its entry exists.
  CurrentArchive archive({TextEntry("QORRepImage.zeph",
                                             "<Root><Other/>text<QORRepImage><Note/>"
                                             "<QORRepresentationImage id=\"1\" associatedFile=\"a.bin\"/>"
                                             "</QORRepImage><!-- c --><QORRepImage>"
                                             "<QORRepresentationImage id=\"1\" associatedFile=\"b.bin\">"
                                             "<QORRepresentationImage id=\"1\" associatedFile=\"nested.bin\"/>"
                                             "</QORRepresentationImage></QORRepImage></Root>"),
                          BinaryEntry("a.bin", {1}), BinaryEntry("b.bin", {2}),
                          BinaryEntry("nested.bin", {3})});
  QORRmaImportServices services;
  QORListValQORUnicodeString urns, paths;
  urns.Append("#1");
  urns.Append("#1");
  // Each URN matches in both groups, which gives a, b for the first and a, b again for the second.
  EXPECT_EQ(Access::ProjectShaderImageFiles(services, urns, paths), E_FAIL);  // 4 paths for 2 URNs
  ASSERT_EQ(paths.Size(), 4);
  EXPECT_EQ(paths[1].ToUTF8(), Out("a.bin"));
  EXPECT_EQ(paths[2].ToUTF8(), Out("b.bin"));
  EXPECT_EQ(Listing(_out), (std::set<std::string>{"a.bin", "b.bin"}));
}

TEST_F(ExtractionTest, CorruptImageEntriesGiveNoImage) {
  // Half of a real PNG still starts with a correct signature, so this case gets further into the
  // decoder than the plain text and the empty entry do.
  Bytes truncated = Png(4, 4);
  truncated.resize(truncated.size() / 2);
  CurrentArchive archive({RepImageEntry({{"1", "text.png"}, {"2", "half.png"}, {"3", "empty.png"}}),
                          BinaryEntry("text.png", ToBytes("plain text")),
                          BinaryEntry("half.png", truncated), BinaryEntry("empty.png", {})});
  QORRmaImportServices services;
  for (const char* urn : {"#1", "#2", "#3"}) {
    SCOPED_TRACE(urn);
    QORTexturePixelImage* image = nullptr;
    // The image operation reports failure although its file extraction succeeded, so a file may
    // remain on disk after E_FAIL.
    EXPECT_EQ(Access::TranslateZephImageFromURN(services, urn, image), E_FAIL);
    EXPECT_EQ(image, nullptr);
    GiveBack(image);
  }
  // The files themselves were extracted.
  EXPECT_EQ(ReadFile(Out("half.png")), truncated);
}

TEST_F(ExtractionTest, EntryThatFailsItsCrcIsNotWritten) {
  const std::string payload = "PAYLOAD-THAT-WILL-BE-DAMAGED";
  // Stored without compression, the payload appears in the zip as plain bytes, which is what makes
  // the search below able to find it.
  const std::string zip = WriteZip(
      _root.file("damaged.zip"),
      {RepImageEntry({{"1", "shader.fx"}, {"2", "fine.fx"}}), TextEntry("shader.fx", payload),
       TextEntry("fine.fx", "fine")},
      /*store=*/true);
  Bytes bytes = ReadFile(zip);
  const std::string text(bytes.begin(), bytes.end());
  const size_t at = text.find(payload);
  ASSERT_NE(at, std::string::npos);
  // Flips one bit of the fourth character, turning "L" (0x4C) into "l" (0x6C). The length stays
  // the same, so the sizes in the zip still agree and only the checksum can tell.
  bytes[at + 3] ^= 0x20;
  WriteFile(zip, bytes);

  QORIZephImportManager* manager = nullptr;
  std::string reason;
  // Opening succeeds in spite of the damage: the checksum matters only when the entry is read.
  // That is also why fine.fx in the same archive still extracts below.
  ASSERT_GE(QORZephArchive::Open(zip.c_str(), manager, &reason), 0) << reason;
  CurrentArchive archive(manager);
  QORRmaImportServices services;
  QORUnicodeString path;
  EXPECT_EQ(Access::TranslateZephFileFromURN(services, "#1", path), E_FAIL);
  EXPECT_TRUE(path.IsEmpty());
  EXPECT_EQ(Access::TranslateZephFileFromURN(services, "#2", path), S_OK);
  EXPECT_EQ(Listing(_out), std::set<std::string>{"fine.fx"});
  // The zip lies in the root folder, where the next check accepts nothing but out, so it has to go
  // first.
  fs::remove(zip);
  ExpectNothingBesideOut();
}

// The line comes first, before anything can fail: also without a manager.
TEST_F(ExtractionTest, EachOperationTracesItsLine) {
  // Constructed before any archive is current, which is what leaves it without a manager. Moving
  // this line below the archive would make both loop rounds test the same thing.
  QORRmaImportServices withoutManager;
  CurrentArchive archive({RepImageEntry({{"1", "a.bin"}}), BinaryEntry("a.bin", {1})});
  QORRmaImportServices services;
  for (QORRmaImportServices* object : {&services, &withoutManager}) {
    SCOPED_TRACE(object == &services ? "with a manager" : "without a manager");
    // A new capture for each round, so the text compared below holds the lines of one object only.
    TraceCapture capture;
    QORUnicodeString path;
    // Id 0 matches nothing, so no operation gets as far as extracting and adding further trace
    // lines. The return values are ignored because only the trace is under test.
    Access::TranslateZephFileFromURN(*object, "#0", path);
    QORTexturePixelImage* image = nullptr;
    Access::TranslateZephImageFromURN(*object, "#0", image);
    QORListValQORUnicodeString urns, paths;
    Access::ProjectShaderImageFiles(*object, urns, paths);
    const std::string text = capture.Text();
    // Comparing the whole text fixes the order and also rules out extra lines, which a count of
    // each name would not.
    EXPECT_EQ(text,
              "QORRmaImportServices::TranslateZephFileFromURN\n"
              "QORRmaImportServices::TranslateZephImageFromURN\n"
              "QORRmaImportServices::ProjectShaderImageFiles\n");
  }
}

// Outputs are filled, never cleared first: a failure leaves what the caller
// passed, and the list's count rule counts what it held before.
TEST_F(ExtractionTest, OutputsAreNotClearedFirst) {
  CurrentArchive archive({RepImageEntry({{"1", "a.bin"}}), BinaryEntry("a.bin", {1})});
  QORRmaImportServices services;
  QORUnicodeString path("kept");
  EXPECT_EQ(Access::TranslateZephFileFromURN(services, "#0", path), E_FAIL);
  EXPECT_EQ(path, "kept");

  QORListValQORUnicodeString urns, paths;
  // The kept element plus the new path make 2 against 1 URN, so the call fails even though its
  // extraction worked. A caller who wants the result to reflect the extraction must pass an empty
  // list.
  paths.Append("kept");
  urns.Append("#1");
  EXPECT_EQ(Access::ProjectShaderImageFiles(services, urns, paths), E_FAIL);  // one URN, two paths
  ASSERT_EQ(paths.Size(), 2);
  EXPECT_EQ(paths[1], "kept");
  EXPECT_EQ(paths[2].ToUTF8(), Out("a.bin"));
}

}  // namespace
