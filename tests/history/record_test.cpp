// A run's record and its report: where, by whom and through which bridge it ran goes into
// the record with it and comes back out in the report the history shows.

#include <gtest/gtest.h>

#include <string>

#include "history/OutsideText.h"
#include "history/ReportText.h"
#include "history/RunRecord.h"
#include "selftest/ReportHtml.h"

namespace nuv::history {
namespace {

TEST(RunRecordBench, TheReportsBenchIsKeptAndShownAgainFromTheHistory) {
  selftest::SelfTestReport report;
  report.hubAddress = 2;
  report.checks = {{"battery", selftest::Verdict::Pass, "12600 mV", "11000–14500 mV", ""}};
  report.bench = {"bench-7", "caf\xe9", "DQ0042"};

  const RunRecord record = recordOf(report, selftest::SelfTestLimits(), kEndedNormally);
  EXPECT_EQ(record.station, "bench-7");
  EXPECT_EQ(record.operatorName, "caf" + std::string(kReplacement)) << "valid text only";
  EXPECT_EQ(record.bridgeSerial, "DQ0042");

  const selftest::SelfTestReport shown = reportOf(recordFromJson(recordJson(record)));
  EXPECT_EQ(shown.bench.station, record.station);
  EXPECT_EQ(shown.bench.operatorName, record.operatorName);
  EXPECT_EQ(shown.bench.bridgeSerial, record.bridgeSerial);
  EXPECT_NE(selftest::reportHtml(shown).find("<td>DQ0042</td>"), std::string::npos);
  EXPECT_EQ(validReport(report).bench.operatorName, record.operatorName)
      << "the saved report shows what the history keeps";
}

}  // namespace
}  // namespace nuv::history
