// The rule codes: the one list in the code (QORDiagnosticRules.h) against
// the report's documentation and its schema, both ways, and the sources of
// the platform, the services and the component against the list, so that
// a code added in one place and not the others is named with where it is
// missing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "QORDiagnosticRules.h"

namespace {

// Gathers three sets of rule codes and compares them: the constants in QORDiagnosticRules::All,
// the codes picked out of the Markdown table and the schema's enum. ReadText hands whole files as
// raw bytes to both parsers and to the source scan, and a file that cannot be opened reads as
// empty text. The parsers then return empty sets, which the comparing tests assert against first,
// so a missing file gives one clear failure and not one per code. The last test uses the list only
// to choose its advice for each literal it finds.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::set<std::string> Listed() {
  std::set<std::string> codes;
  for (const char* code : QORDiagnosticRules::All) codes.insert(code);
  return codes;
}

// The codes in the first column of docs/report.md's table of rules.
std::set<std::string> Documented() {
  // QOR_SOURCE_DIR has to be a string literal, since it is joined to the path by the
  // preprocessor's concatenation of literals.
  std::istringstream lines(ReadText(QOR_SOURCE_DIR "/docs/report.md"));
  std::set<std::string> codes;
  std::string line;
  bool inTable = false;
  while (std::getline(lines, line)) {
    // Rows count only from this header on, and the first line after it that does not start with a
    // bar ends the reading, so later tables in the document add nothing.
    if (line.rfind("| Rule |", 0) == 0) inTable = true;
    else if (inTable && line.rfind("|", 0) != 0) break;
    // The header and the dashed line below it have no backtick after the bar, so they are passed
    // over here.
    if (!inTable || line.rfind("| `", 0) != 0) continue;
    // For "| `a-b` | text |" the second bar is at 8, so substr(1, 7) gives " `a-b` " and code
    // quoted in later columns is not taken.
    const std::string first = line.substr(1, line.find('|', 1) - 1);
    static const std::regex code("`([^`]+)`");
    // A cell may name several codes, each in its own backticks; group 1 is the code without them.
    for (std::sregex_iterator it(first.begin(), first.end(), code), end; it != end; ++it) codes.insert((*it)[1]);
  }
  return codes;
}

std::set<std::string> InSchema() {
  // With exceptions turned off, text that is no JSON gives a discarded value, which becomes the
  // empty set below.
  const nlohmann::json schema = nlohmann::json::parse(ReadText(QOR_REPORT_SCHEMA), nullptr, false);
  std::set<std::string> codes;
  if (schema.is_discarded()) return codes;
  for (const auto& code : schema["$defs"]["rule"]["enum"]) codes.insert(code.get<std::string>());
  return codes;
}

TEST(RuleCodes, ListHasEachCodeOnceInItsForm) {
  // Counted from the array itself, because the set from Listed() would hide a duplicate. The first
  // sight of a code gives 1, a second gives 2 and fails.
  std::map<std::string, int> seen;
  // regex_match needs the whole code to fit: "a1-b" passes, while "a--b", "-a" and "A-b" do not.
  static const std::regex form("[a-z][a-z0-9]*(-[a-z0-9]+)*");
  for (const char* code : QORDiagnosticRules::All) {
    EXPECT_EQ(++seen[code], 1) << "rule code '" << code << "' is listed twice in QORDiagnosticRules.h";
    EXPECT_TRUE(std::regex_match(code, form)) << "rule code '" << code << "' is not lower case with hyphens";
  }
}

TEST(RuleCodes, ListAndReportDocumentationAgree) {
  const std::set<std::string> listed = Listed(), documented = Documented();
  ASSERT_FALSE(documented.empty()) << "no table of rules found in docs/report.md";
  for (const std::string& code : listed)
    EXPECT_TRUE(documented.count(code)) << "rule code '" << code
                                        << "' is in QORDiagnosticRules.h but missing from docs/report.md's table of rules";
  for (const std::string& code : documented)
    EXPECT_TRUE(listed.count(code)) << "rule code '" << code
                                    << "' is in docs/report.md's table of rules but missing from QORDiagnosticRules.h";
}

TEST(RuleCodes, ListAndSchemaAgree) {
  const std::set<std::string> listed = Listed(), inSchema = InSchema();
  ASSERT_FALSE(inSchema.empty()) << "no $defs.rule.enum in docs/zephmat-report.schema.json";
  for (const std::string& code : listed)
    EXPECT_TRUE(inSchema.count(code))
        << "rule code '" << code << "' is in QORDiagnosticRules.h but missing from docs/zephmat-report.schema.json's "
        << "$defs.rule.enum";
  for (const std::string& code : inSchema)
    EXPECT_TRUE(listed.count(code)) << "rule code '" << code
                                    << "' is in docs/zephmat-report.schema.json's $defs.rule.enum but missing from "
                                       "QORDiagnosticRules.h";
}

// A code written as a literal where a diagnostic is made, instead of the
// list's constant.
TEST(RuleCodes, SourcesTakeTheirCodesFromTheList) {
  // The raw string needs its own delimiter, as the pattern itself contains a parenthesis followed
  // by a quote. \s* also crosses line breaks, so a literal on the line after the call's
  // parenthesis is found too.
  static const std::regex literal(R"re((QORDiagnostic(Error|Note)|QORRmaWhy::(Error|Note))\(\s*"([^"]*)")re");
  const std::set<std::string> listed = Listed();
  int files = 0;
  for (const char* folder : {"platform", "services", "component"}) {
    for (const auto& item : std::filesystem::recursive_directory_iterator(std::string(QOR_SOURCE_DIR "/") + folder)) {
      const std::string extension = item.path().extension().string();
      if (!item.is_regular_file() || (extension != ".cpp" && extension != ".h")) continue;
      ++files;
      const std::string text = ReadText(item.path().string());
      const std::string where = std::filesystem::relative(item.path(), QOR_SOURCE_DIR).string();
      // The iterator points into text, which must stay alive and unchanged during the loop.
      for (std::sregex_iterator it(text.begin(), text.end(), literal), end; it != end; ++it) {
        // Groups 1 to 3 belong to the alternatives of the call's name; the code between the quotes
        // is group 4.
        const std::string code = (*it)[4];
        ADD_FAILURE() << where << " gives rule code '" << code << "' as a literal: "
                      << (listed.count(code) ? "use its constant from QORDiagnosticRules.h"
                                             : "add it to QORDiagnosticRules.h, docs/report.md's table of rules and "
                                               "docs/zephmat-report.schema.json's $defs.rule.enum, and use the "
                                               "constant");
      }
    }
  }
  // Guards against a scan that meets hardly any sources and so passes without having checked
  // anything.
  EXPECT_GT(files, 50);
}

}  // namespace
