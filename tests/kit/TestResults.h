// What a suite's results say: the XML report that GoogleTest writes with
// --gtest_output=xml, read into its test cases, each passed, failed or skipped, with the
// reason of each skip. A case that failed and then skipped counts as failed: a skip
// never hides a failure. Cases that did not run (disabled) are not counted.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct TSkippedCase {
  std::string Name;    // "Suite.Case", as GoogleTest names it
  std::string Reason;  // the text given to GTEST_SKIP, without its source line
};

struct TSuiteResults {
  int Passed = 0;
  std::vector<std::string> Failed;  // the names of the failed cases
  std::vector<TSkippedCase> Skipped;
};

// Reads a report; none when the text is not a whole report of GoogleTest.
std::optional<TSuiteResults> ReadSuiteResults(const std::string& xml);
