// Tests of the one trimming rule of the platform's text readers.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "QORTrimBlanks.h"

namespace {

// Runs QORTrimBlanks on each text of a table and compares the result with the expected one, the
// case's name serving as test name.
struct TrimCase {
  const char* name;
  std::string text;
  std::string trimmed;
};
void PrintTo(const TrimCase& c, std::ostream* os) { *os << c.name; }

class TrimBlanks : public testing::TestWithParam<TrimCase> {};

TEST_P(TrimBlanks, RemovesTheLeadingAndTrailingBlanksOnly) { EXPECT_EQ(QORTrimBlanks(GetParam().text), GetParam().trimmed); }

// The zero-byte case passes explicit lengths, since a string built from the bare literal would end
// at the zero: four bytes go in and two come out.
INSTANTIATE_TEST_SUITE_P(
    Texts, TrimBlanks,
    testing::Values(TrimCase{"Empty", "", ""}, TrimCase{"OnlyBlanks", " \t\n\r\v\f", ""},
                    TrimCase{"NothingToTrim", "a b", "a b"}, TrimCase{"EveryBlankAround", "\v\f\t a b\r\n ", "a b"},
                    TrimCase{"InnerBlanksStay", " a \t b ", "a \t b"},
                    TrimCase{"NulIsNoBlank", std::string(" \0a ", 4), std::string("\0a", 2)}),
    [](const testing::TestParamInfo<TrimCase>& info) { return std::string(info.param.name); });

}  // namespace
