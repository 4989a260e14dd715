// Running zephmat from the host tests: its exit code, its standard output
// and its standard error, each caught whole.
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace qortest {

struct HostRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Runs the zephmat under test with the arguments (each passed as it is).
HostRun Zephmat(const std::vector<std::string>& arguments);

// Runs zephmat with its standard output on a pseudo-terminal (as a person
// at a terminal sees it); out holds what the terminal received.
HostRun ZephmatOnTerminal(const std::vector<std::string>& arguments);

// Keeps a report's text for the next ValidateKeptReports.
void KeepReport(const std::string& text);
// Validates every kept report against docs/zephmat-report.schema.json with
// a JSON Schema validator of the system's Python, forgets them, and
// returns what the validator printed ("" when all are valid).
std::string ValidateKeptReports();

// A report parsed (a discarded value when it is no JSON) and kept for
// validation.
inline nlohmann::json ParseReport(const std::string& text) {
  KeepReport(text);
  return nlohmann::json::parse(text, nullptr, false);
}

// A fixture whose every kept report must validate when the test ends.
class ValidatedReports : public ::testing::Test {
protected:
  void TearDown() override {
    const std::string problems = ValidateKeptReports();
    EXPECT_EQ(problems, "") << "reports that do not validate against docs/zephmat-report.schema.json";
  }
};

}  // namespace qortest
