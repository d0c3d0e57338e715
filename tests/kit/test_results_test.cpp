// The kit runner's reading of GoogleTest's XML reports: real reports of GoogleTest 1.12
// as it writes them, and damaged ones, which count as no report at all.
#include "SuiteJob.h"
#include "TestResults.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A report with these test cases inside one suite.
std::string Report(const std::string& cases) {
  // The totals in the header are never read; only the testcase tags count.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<testsuites tests=\"9\" failures=\"1\" disabled=\"1\" errors=\"0\" time=\"0\" "
         "name=\"AllTests\">\n"
         "  <testsuite name=\"A\" tests=\"9\" failures=\"1\" disabled=\"1\" skipped=\"1\">\n" +
         cases + "  </testsuite>\n</testsuites>\n";
}

// This case closes itself, so it ends at its own tag.
const char* const kPassed =
    "<testcase name=\"Pass\" file=\"g.cpp\" line=\"2\" status=\"run\" result=\"completed\" "
    "time=\"0\" classname=\"A\" />\n";
// Only the message attribute is read: the CDATA copy of the same text is skipped.
const char* const kSkipped =
    "<testcase name=\"Skip\" file=\"g.cpp\" line=\"3\" status=\"run\" result=\"skipped\" "
    "time=\"0\" classname=\"A\">\n"
    "<skipped message=\"g.cpp:3&#x0A;why &lt;it&gt; &amp; &quot;so&quot;&#x0A;second line\">"
    "<![CDATA[g.cpp:3\nwhy <it> & \"so\"\nsecond line]]></skipped>\n</testcase>\n";
// The "</testcase>" and "<these>" inside the CDATA would end the case early if they were taken for
// tags.
const char* const kFailed =
    "<testcase name=\"Fail\" file=\"g.cpp\" line=\"4\" status=\"run\" result=\"completed\" "
    "time=\"0\" classname=\"A\">\n"
    "<failure message=\"g.cpp:4&#x0A;Expected equality\" type=\"\"><![CDATA[g.cpp:4\n"
    "Expected equality of <these> values: </testcase>]]></failure>\n</testcase>\n";
const char* const kDisabled =
    "<testcase name=\"DISABLED_Off\" file=\"g.cpp\" line=\"5\" status=\"notrun\" "
    "result=\"suppressed\" time=\"0\" classname=\"A\" />\n";
// The message has nothing after its line break, so the reason is empty.
const char* const kParameterSkippedWithoutReason =
    "<testcase name=\"X/1\" value_param=\"2\" file=\"g.cpp\" line=\"7\" status=\"run\" "
    "result=\"skipped\" time=\"0\" classname=\"I/P\">\n"
    "<skipped message=\"g.cpp:7&#x0A;\"><![CDATA[g.cpp:7\n]]></skipped>\n</testcase>\n";
// Failed first, then skipped: GoogleTest reports it completed, with both.
const char* const kFailedThenSkipped =
    "<testcase name=\"Both\" status=\"run\" result=\"completed\" classname=\"A\">\n"
    "<failure message=\"g.cpp:9&#x0A;wrong\" type=\"\"/>\n"
    "<skipped message=\"g.cpp:10&#x0A;only on Windows\"/>\n</testcase>\n";
// A failure outside every test, such as in a global set-up.
const char* const kOutsideTests =
    "<testcase name=\"\" status=\"run\" result=\"completed\" classname=\"NonTestSuiteFailure\">\n"
    "<failure message=\"environment\" type=\"\"/>\n</testcase>\n";

TEST(SuiteResults, CountsEachCaseOnceAndKeepsTheReasonsOfSkips) {
  // The cases go: Pass, Skip, Fail, disabled, X/1, Both, outside, Pass. That gives two passes,
  // three failures, two skips, and one case not counted.
  const std::optional<TSuiteResults> results = ReadSuiteResults(
      Report(std::string(kPassed) + kSkipped + kFailed + kDisabled +
             kParameterSkippedWithoutReason + kFailedThenSkipped + kOutsideTests + kPassed));
  ASSERT_TRUE(results);
  // Both copies of kPassed count, since Passed only counts and does not look at names.
  EXPECT_EQ(results->Passed, 2);
  EXPECT_EQ(results->Failed,
            (std::vector<std::string>{"A.Fail", "A.Both", "NonTestSuiteFailure."}));
  ASSERT_EQ(results->Skipped.size(), 2u);
  EXPECT_EQ(results->Skipped[0].Name, "A.Skip");
  // The first line of the message is dropped. The second &#x0A; stays as a line break inside the
  // reason.
  EXPECT_EQ(results->Skipped[0].Reason, "why <it> & \"so\"\nsecond line");
  EXPECT_EQ(results->Skipped[1].Name, "I/P.X/1");
  EXPECT_EQ(results->Skipped[1].Reason, "");
}

TEST(SuiteResults, ReferencesOfCharactersBecomeUtf8) {
  const std::optional<TSuiteResults> results = ReadSuiteResults(
      Report("<testcase name=\"S\" status=\"run\" result=\"skipped\" classname=\"A\">"
             "<skipped message=\"f:1&#10;&#xE9;&#233; &#x4E2D; &#x1F600; &apos;\"/></testcase>"));
  ASSERT_TRUE(results);
  ASSERT_EQ(results->Skipped.size(), 1u);
  EXPECT_EQ(results->Skipped[0].Reason, "\xC3\xA9\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x98\x80 '");
}

TEST(SuiteResults, AReportWithoutCasesIsEmpty) {
  // A whole report with no cases gives empty results, not none.
  const std::optional<TSuiteResults> results = ReadSuiteResults(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites tests=\"0\" name=\"AllTests\">\n"
      "</testsuites>\n");
  ASSERT_TRUE(results);
  EXPECT_EQ(results->Passed, 0);
  EXPECT_TRUE(results->Failed.empty());
  EXPECT_TRUE(results->Skipped.empty());
}

// A report cut short (the suite ended while writing it) or damaged is no report.
TEST(SuiteResults, DamagedReportsAreNone) {
  const std::string whole = Report(std::string(kPassed) + kSkipped + kFailed);
  const std::string damaged[] = {
      "",
      "not a report",
      whole.substr(0, whole.find("</testsuites>")),
      whole.substr(0, whole.find("<![CDATA[") + 12),
      whole.substr(0, whole.find("line=\"3\"") + 7),
      Report("<testcase name=\"X\" status=\"run\" classname=\"A\">"),
      Report("<testcase name=\"X\" classname=\"A\"><testcase name=\"Y\" classname=\"A\"/>"
             "</testcase>"),
      Report("</testcase>"),
      Report("<testcase name=\"X&bogus;\" classname=\"A\"/>"),
      Report("<testcase name=\"X&#xZZ;\" classname=\"A\"/>"),
      Report("<testcase name=\"X&#x110000;\" classname=\"A\"/>"),
      Report("<testcase name=\"X&#1234567;\" classname=\"A\"/>"),
      Report("<testcase name=\"X&amp\" classname=\"A\"/>"),
      Report("<testcase name=X classname=\"A\"/>"),
      Report("<testcase name=\"X\" =\"A\"/>"),
      "<testcase name=\"X\" classname=\"A\"/>",
      whole + whole,
  };
  for (const std::string& text : damaged) {
    EXPECT_FALSE(ReadSuiteResults(text)) << text;
  }
}

// A suite runs in a job of the runner's unless the runner's own job lets no process leave.
TEST(SuiteJob, OwnUnlessTheRunnersJobAllowsNoBreakaway) {
  // Outside any job, a suite always gets a job of its own, whatever breakawayAllowed says.
  const struct {
    bool inJob, breakaway;
    TSuiteJob job;
  } cases[] = {
      {false, false, TSuiteJob::Own},
      {false, true, TSuiteJob::Own},
      {true, true, TSuiteJob::OwnBreakingAway},
      {true, false, TSuiteJob::NoneInRunnersJob},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SuiteJobFor(c.inJob, c.breakaway), c.job) << c.inJob << c.breakaway;
  }
}

}  // namespace
