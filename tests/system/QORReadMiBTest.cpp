// The reading of the memory budgets that environment variables give in
// whole MiB: every text either is a budget or leaves the default, never an
// unbounded one by accident.
#include <gtest/gtest.h>

#include <cstddef>
#include <limits>
#include <ostream>
#include <string>

#include "QORReadMiB.h"
#include "QORTestSupport.h"
#include "detail/QOREnvironmentMiB.h"

namespace {

constexpr size_t kMiB = 1024 * 1024;
// No case in the table spells out 7, so a result of 7 MiB can only come from the fallback.
constexpr size_t kDefaultMiB = 7;
constexpr size_t kLargest = std::numeric_limits<size_t>::max();

// Each row drives two functions: reading is what QORReadMiB makes of the text, bytes what
// QORBytesFromEnvironmentMiB returns for a variable holding it.
struct BudgetCase {
  const char* name;
  const char* text;  // null: the variable is unset
  QORMiBText reading;
  size_t bytes;
};
// gtest finds this by argument-dependent lookup and prints the case's name in place of the
// struct's raw bytes.
void PrintTo(const BudgetCase& c, std::ostream* os) { *os << c.name; }

class BudgetVariable : public testing::TestWithParam<BudgetCase> {};

TEST_P(BudgetVariable, ReadsAWholeNumberOfMiBOrLeavesTheDefault) {
  const BudgetCase& c = GetParam();
  // A value that no case contains, so that a write on a rejected text would show.
  unsigned long long mib = 12345;
  EXPECT_EQ(QORReadMiB(c.text, mib), c.reading);
  if (c.reading != QORMiBText::Number) {
    EXPECT_EQ(mib, 12345u) << "only a number sets the count";
  }

  // A null text unsets the variable, so the Unset case holds even if the environment already
  // defines it.
  qortest::ScopedEnv variable("QOR_TEST_BUDGET_MB", c.text);
  EXPECT_EQ(QORBytesFromEnvironmentMiB("QOR_TEST_BUDGET_MB", kDefaultMiB), c.bytes);
}

// Zero is a real budget, not a request for the default. Counts too large saturate: 17592186044416
// is 2^44, and times 2^20 bytes makes 2^64, one more than a 64-bit size_t holds; the 26-digit text
// does not even fit the count, yet still reads as a Number. The non-breaking space is split from
// "64" because a hex escape would otherwise swallow the digits after it. Names become part of the
// test names, so they must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Texts, BudgetVariable,
    testing::Values(
        BudgetCase{"Unset", nullptr, QORMiBText::Unset, kDefaultMiB * kMiB},
        BudgetCase{"Empty", "", QORMiBText::Unset, kDefaultMiB * kMiB},
        BudgetCase{"OnlyBlanks", " \t\n", QORMiBText::Unset, kDefaultMiB * kMiB},
        BudgetCase{"Plain", "64", QORMiBText::Number, 64 * kMiB},
        BudgetCase{"Zero", "0", QORMiBText::Number, 0},
        BudgetCase{"BlanksAround", " \t64\r\n", QORMiBText::Number, 64 * kMiB},
        BudgetCase{"MinusOne", "-1", QORMiBText::NotANumber, kDefaultMiB * kMiB},
        BudgetCase{"MinusOneAfterABlank", " -1", QORMiBText::NotANumber, kDefaultMiB * kMiB},
        BudgetCase{"MinusOneAfterATab", "\t-1", QORMiBText::NotANumber, kDefaultMiB * kMiB},
        BudgetCase{"PlusSign", "+5", QORMiBText::NotANumber, kDefaultMiB * kMiB},
        BudgetCase{"Fraction", "1.5", QORMiBText::NotANumber, kDefaultMiB * kMiB},
        BudgetCase{"Hexadecimal", "0x10", QORMiBText::NotANumber, kDefaultMiB * kMiB},
        BudgetCase{"Unit", "64M", QORMiBText::NotANumber, kDefaultMiB * kMiB},
        BudgetCase{"InnerBlank", "6 4", QORMiBText::NotANumber, kDefaultMiB * kMiB},
        BudgetCase{"Word", "unlimited", QORMiBText::NotANumber, kDefaultMiB * kMiB},
        BudgetCase{"NonBreakingSpace", "\xc2\xa0" "64", QORMiBText::NotANumber, kDefaultMiB * kMiB},
        BudgetCase{"TooLargeForBytes", "17592186044416", QORMiBText::Number, kLargest},
        BudgetCase{"TooLargeToCount", "99999999999999999999999999", QORMiBText::Number, kLargest}),
    [](const testing::TestParamInfo<BudgetCase>& info) { return std::string(info.param.name); });

}  // namespace
