// zephmat's table against the same table written plainly, with stream
// padding, from the JSON report of the same archive: the table reads each
// material's kind alone, the JSON report describes every material.
#include <gtest/gtest.h>

#include <iomanip>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "QORTestHostEnvironment.h"
#include "QORTestProcess.h"
#include "QORTestSupport.h"
#include "ZephmatGeneratedArchive.h"
#include "ZephmatRun.h"

using nlohmann::json;

namespace {

// The result is hexadecimal text, and base 16 also accepts its 0x prefix. A set top bit of the 32
// means failure, so 0x80004005 fails and 0x00000000 does not.
bool Failed(const std::string& resultText) { return std::stoul(resultText, nullptr, 16) >= 0x80000000u; }

// The table as a person reads it, from the report's fields.
std::string PlainTable(const json& report) {
  std::ostringstream out;
  // The widths start at the length of the headings, 5 for ENTRY and 8 for POSITION, and grow to
  // the longest value. All elements are measured before the first row is written, and a report
  // without elements keeps 5 and 8.
  size_t entryWidth = 5, pathWidth = 8;
  for (const json& element : report["elements"]) {
    entryWidth = std::max(entryWidth, element["entry"].get<std::string>().size());
    pathWidth = std::max(pathWidth, element["path"].get<std::string>().size());
  }
  const int entryColumn = static_cast<int>(entryWidth), pathColumn = static_cast<int>(pathWidth);
  // std::left stays set on the stream, but setw holds for the next item only, so it is repeated
  // for each column. The 10 of the result column is the length of 0x and eight digits.
  out << std::left << std::setw(entryColumn) << "ENTRY" << "  " << std::setw(pathColumn) << "POSITION" << "  "
      << std::setw(10) << "RESULT" << "  MATERIAL\n";
  for (const json& element : report["elements"]) {
    const std::string result = element["result"].get<std::string>();
    // Strings are taken out with get, because a json string sent straight to the stream would be
    // written with its quotes. The numbers of the summary need no such step.
    out << std::setw(entryColumn) << element["entry"].get<std::string>() << "  " << std::setw(pathColumn)
        << element["path"].get<std::string>() << "  " << std::setw(10) << result << "  ";
    if (element["material"].is_null()) {
      out << "-";
    } else {
      const std::string id = element["material"].get<std::string>();
      out << report["materials"][id]["kind"].get<std::string>() << " (" << id << ")";
    }
    out << "\n";
    // The extra line needs both a failed result and at least one reason. Two reasons, the first
    // with a cause, come out as "why: a (b); c".
    if (Failed(result) && !element["reasons"].empty()) {
      std::string why;
      for (const json& reason : element["reasons"]) {
        if (!why.empty()) why += "; ";
        why += reason["message"].get<std::string>();
        if (reason.contains("cause")) why += " (" + reason["cause"].get<std::string>() + ")";
      }
      out << "  why: " << why << "\n";
    }
  }
  for (const json& problem : report["damaged_entries"]) {
    out << "damaged entry: " << problem["entry"].get<std::string>() << ": " << problem["message"].get<std::string>();
    if (problem.contains("cause")) out << " (" << problem["cause"].get<std::string>() << ")";
    out << "\n";
  }
  for (const json& connection : report["dropped"])
    out << "dropped: " << connection["entry"].get<std::string>() << " " << connection["path"].get<std::string>()
        << " (occurrence ids \"" << connection["occurrence_ids"].get<std::string>() << "\" have no multiplicity)\n";
  const json& summary = report["summary"];
  out << "elements: " << summary["elements"] << ", failures: " << summary["failures"]
      << ", materials handed out: " << summary["materials_handed_out"]
      << ", held only by the cache: " << summary["materials_cache_only"]
      << ", files extracted: " << summary["files_extracted"]
      << ", freed by the idle flush: " << report["freed_by_idle_flush"] << "\n";
  if (!report["read_in_full"].get<bool>()) {
    const size_t damaged = report["damaged_entries"].size();
    // Only a count of 1 takes the singular: 1 gives "1 damaged entry", 2 gives "2 damaged
    // entries".
    out << "the archive was not read in full: " << damaged << " damaged entr" << (damaged == 1 ? "y" : "ies") << "\n";
  }
  return out.str();
}

// The parameter comes through WithParamInterface because ValidatedReports already serves as the
// gtest fixture; TestWithParam would bring in a second Test base.
class ZephmatTable : public qortest::ValidatedReports,
                     protected qortest::HostEnvironment,
                     public ::testing::WithParamInterface<qortest::GeneratedShape> {};

TEST_P(ZephmatTable, IsTheJsonReportsElementsAndKinds) {
  const std::string archive = qortest::WriteZip(dir.file("generated.zeph"), qortest::GeneratedArchive(GetParam()));
  // A damaged archive ends with exit code 1 but still has to give its table and its report, so the
  // comparison is made for those shapes too.
  const int exitCode = GetParam().damaged ? 1 : 0;
  const qortest::Run table = qortest::RunProgram(ZEPHMAT_FILE, {archive});
  ASSERT_EQ(table.exitCode, exitCode) << table.out;
  const qortest::Run jsonRun = qortest::RunProgram(ZEPHMAT_FILE, {archive, "--json", "-"});
  ASSERT_EQ(jsonRun.exitCode, exitCode);
  const json report = qortest::ParseReport(jsonRun.out);
  ASSERT_TRUE(report.is_object());
  EXPECT_EQ(table.out, PlainTable(report));
}

// The table's rows are printed while the idle flush runs, except with the
// trace on (its lines keep their place among the table's): the two ways
// give the same table.
TEST_P(ZephmatTable, IsTheSameWithTheTraceOn) {
  const std::string archive = qortest::WriteZip(dir.file("generated.zeph"), qortest::GeneratedArchive(GetParam()));
  const qortest::Run table = qortest::RunProgram(ZEPHMAT_FILE, {archive});
  const qortest::Run traced = qortest::RunProgram(ZEPHMAT_FILE, {archive, "--trace"});
  // The exit codes are compared with each other and not with 0, so that damaged shapes pass as
  // well. Trace lines must stay out of the captured output, or the tables would differ.
  EXPECT_EQ(traced.exitCode, table.exitCode);
  EXPECT_EQ(traced.out, table.out);
}

// gtest needs a distinct name for each parameter, so two shapes of the same name would clash here.
INSTANTIATE_TEST_SUITE_P(GeneratedArchives, ZephmatTable, ::testing::ValuesIn(qortest::GeneratedShapes()),
                         [](const ::testing::TestParamInfo<qortest::GeneratedShape>& info) { return info.param.name; });

}  // namespace
