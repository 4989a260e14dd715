// The JSON report written straight to a stream against the same report
// built as a tree and dumped by nlohmann, byte for byte: the writer on its
// own for values of every kind, and whole reports of generated archives
// imported in this process as zephmat imports them.
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "QORTestHostEnvironment.h"
#include "QORTestSupport.h"
#include "ZephmatGeneratedArchive.h"
#include "ZephmatGeneratedImport.h"
#include "ZephmatInProcess.h"
#include "ZephmatJsonTree.h"
#include "ZephmatJsonWriter.h"
#include "ZephmatReport.h"

using nlohmann::json;

namespace {

// The plain way: the whole tree, dumped.
std::string Dumped(const json& value) { return value.dump(2, ' ', false, json::error_handler_t::replace); }

// A tree written through a sink's calls.
void WriteThrough(ZephmatSink& writer, const json& value) {
  if (value.is_object()) {
    writer.BeginObject();
    for (const auto& [key, member] : value.items()) {
      writer.Key(key);
      WriteThrough(writer, member);
    }
    writer.EndObject();
  } else if (value.is_array()) {
    writer.BeginArray();
    for (const json& item : value) WriteThrough(writer, item);
    writer.EndArray();
  } else if (value.is_string()) {
    writer.String(value.get_ref<const std::string&>());
  } else if (value.is_number_integer()) {
    writer.Integer(value.get<long long>());
  } else if (value.is_null()) {
    writer.Null();
  } else if (value.is_boolean()) {
    writer.Bool(value.get<bool>());
  } else if (value.is_number_float()) {
    writer.Double(value.get<double>());
  } else {
    writer.Double(value.get<double>());
  }
}

struct WriterCase {
  std::string name;
  json value;
};
void PrintTo(const WriterCase& c, std::ostream* out) { *out << c.name; }

std::vector<WriterCase> WriterCases() {
  const json nested = {{"b", json::array()}, {"a", json::object()}, {"c", {1, {{"d", {json::array(), {2, 3}}}}, "x"}}};
  return {
      {"EmptyObject", json::object()},
      {"EmptyArray", json::array()},
      {"Scalars", {{"int", -42}, {"big", 1234567890123LL}, {"bool", true}, {"null", nullptr}, {"float", 0.1f}}},
      {"Doubles", {0.5, 1.0, -0.0, 1e-7, 123456789.125, 3.4028234663852886e38, 0.30000001192092896, 1e300, -2.5e-300,
                   std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}},
      {"EscapedStrings", {"quote \" backslash \\ slash /", "tab\tnew line\ncarriage\r", std::string("nul\0one\x01", 8),
                          "bell\a form\f back\b", "delete \x7f", "unit\x1f"}},
      {"NonAscii", {"é 中 🎨", "Représentation/Fläche[2]"}},
      {"NotUtf8", {"stray \xff byte", "cut \xe4\xb8", "\xc0\xaf overlong"}},
      {"EscapedKeys", {{"k\"ey", 1}, {"tab\tkey", 2}, {"中", 3}, {"\xfe", 4}}},
      {"Nested", nested},
      {"NestedInArrays", {nested, json::array(), {nested, {nested}}}},
  };
}

class JsonWriter : public ::testing::TestWithParam<WriterCase> {};

TEST_P(JsonWriter, WritesTheBytesOfTheDump) {
  const json& value = GetParam().value;
  std::ostringstream through;
  {
    ZephmatJsonWriter writer(through);
    WriteThrough(writer, value);
  }
  EXPECT_EQ(through.str(), Dumped(value));

  // The same calls on the tree sink build the value again.
  ZephmatJsonTree tree;
  WriteThrough(tree, value);
  EXPECT_EQ(Dumped(tree.Take()), Dumped(value));

  // Dumped subtrees at every depth, in objects and in arrays.
  std::ostringstream placed;
  {
    ZephmatJsonWriter writer(placed);
    writer.BeginObject();
    writer.Key("deep");
    writer.BeginArray();
    writer.BeginObject();
    writer.Key("value");
    writer.Value(value);
    writer.EndObject();
    writer.Value(value);
    writer.EndArray();
    writer.Key("top");
    writer.Value(value);
    writer.EndObject();
  }
  EXPECT_EQ(placed.str(), Dumped({{"deep", {{{"value", value}}, value}}, {"top", value}}));

  // Written apart at the depth where it then stands.
  std::ostringstream spliced;
  {
    ZephmatJsonWriter writer(spliced);
    writer.BeginObject();
    writer.Key("deep");
    writer.BeginArray();
    writer.BeginObject();
    writer.Key("value");
    ZephmatJsonWriter apart(3);
    WriteThrough(apart, value);
    writer.Text(apart.Take());
    writer.EndObject();
    writer.EndArray();
    writer.EndObject();
  }
  EXPECT_EQ(spliced.str(), Dumped({{"deep", {{{"value", value}}}}}));
}

// The compact layout against dump(-1): written through, trees placed in
// it, and taken out in pieces while the writing goes on.
TEST_P(JsonWriter, CompactWritesTheBytesOfTheCompactDump) {
  const json& value = GetParam().value;
  const auto compact = [](const json& tree) { return tree.dump(-1, ' ', false, json::error_handler_t::replace); };
  ZephmatJsonWriter through(0, ZephmatJsonWriter::Layout::Compact);
  WriteThrough(through, value);
  EXPECT_EQ(through.Take(), compact(value));

  ZephmatJsonWriter placed(0, ZephmatJsonWriter::Layout::Compact);
  std::string pieces;
  placed.BeginObject();
  placed.Key("deep");
  placed.BeginArray();
  placed.Value(value);
  pieces += placed.Take();
  WriteThrough(placed, value);
  pieces += placed.Take();
  placed.EndArray();
  placed.Key("top");
  placed.Value(value);
  placed.EndObject();
  pieces += placed.Take();
  json expected = json::object();
  expected["deep"] = json::array({value, value});
  expected["top"] = value;
  EXPECT_EQ(pieces, compact(expected));
}

INSTANTIATE_TEST_SUITE_P(Values, JsonWriter, ::testing::ValuesIn(WriterCases()),
                         [](const ::testing::TestParamInfo<WriterCase>& info) { return info.param.name; });

TEST(JsonWriterBlocks, ManyValuesGoOutInBlocksInOrder) {
  json many = json::array();
  for (int i = 0; i < 20000; ++i) many.push_back({{"entry", "Product_" + std::to_string(i % 7) + ".xml"}, {"n", i}});
  std::ostringstream out;
  {
    ZephmatJsonWriter writer(out);
    WriteThrough(writer, many);
  }
  EXPECT_EQ(out.str(), Dumped(many));
}

// The report of an import as the dump of its tree (materials described to
// the tree sink) and as written straight (described to the writer), byte
// for byte.
void ExpectWrittenIsDumped(qortest::InProcessImport& import, const std::string& archive, const std::string& extractDir) {
  // The materials as trees and as text, both read before the idle flush;
  // names as a command line and a file system may give them.
  std::vector<ZephmatReport> reports;
  for (const auto materials : {ZephmatReportInput::Descriptions, ZephmatReportInput::Texts})
    reports.emplace_back(ZephmatReportInput{archive + " \"odd\" \\ \t\xff", &import.result, import.plugin.CacheKeys(),
                                            import.plugin.CacheMaterials(), materials});
  const int freed = import.Flush();
  for (ZephmatReport& report : reports) {
    report.SetExtracted({extractDir + "/texture.png", extractDir + "/Fläche \"1\".png"});
    report.SetWarnings({"settings folder \"x\\y\" is not readable", "stray \xfe byte"});
    report.SetFreedByFlush(freed);
  }

  const json tree = reports[0].ToJson();
  ASSERT_EQ(tree["elements"].size(), import.result.elements.size());
  const std::string dumped = Dumped(tree);
  for (const ZephmatReport& report : reports) {
    std::ostringstream written;
    report.WriteJson(written);
    EXPECT_EQ(written.str(), dumped);
  }
}

class ZephmatReportJson : public qortest::GeneratedImportTest {};

TEST_P(ZephmatReportJson, WrittenStraightIsTheDumpOfTheTree) {
  ASSERT_NO_FATAL_FAILURE(ImportGenerated());
  ExpectWrittenIsDumped(import, archive, extractDir);
}

class ZephmatSampleReportJson : public qortest::SampleImportTest {};

TEST_F(ZephmatSampleReportJson, WrittenStraightIsTheDumpOfTheTree) {
  ASSERT_NO_FATAL_FAILURE(ImportSample());
  ExpectWrittenIsDumped(import, archive, extractDir);
}

INSTANTIATE_TEST_SUITE_P(GeneratedArchives, ZephmatReportJson, ::testing::ValuesIn(qortest::GeneratedShapes()),
                         [](const ::testing::TestParamInfo<qortest::GeneratedShape>& info) { return info.param.name; });

}  // namespace
