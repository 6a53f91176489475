// Outside text as the history keeps and shows it: invalid UTF-8 replaced visibly, control
// characters escaped for the terminal, CSV cells that a spreadsheet would run.

#include <gtest/gtest.h>

#include <string>

#include "history/OutsideText.h"
#include "history/ReportText.h"
#include "selftest/ReportHtml.h"
#include "selftest/ReportJson.h"

namespace nuv::history {
namespace {

const std::string R(kReplacement);

TEST(OutsideText, WhatIsNotUtf8IsReplacedByteByByteAndTextIsKept) {
  const std::pair<std::string, std::string> cases[] = {
      {"bench-1", "bench-1"},
      {"Hub caf\xc3\xa9 1.0", "Hub caf\xc3\xa9 1.0"},  // valid: unchanged
      {"Hub caf\xe9 1.0", "Hub caf" + R + " 1.0"},     // Latin-1
      {std::string("a\0b", 3), "a" + R + "b"},         // NUL
      {"\xc0\xaf", R + R},                             // overlong "/"
      {"\xed\xa0\x80", R + R + R},                     // a surrogate
      {"\xf4\x90\x80\x80", R + R + R + R},             // beyond U+10FFFF
      {"\xe2\x82", R + R},                             // cut off
      {"\xf0\x9f\x94\xa7 ok", "\xf0\x9f\x94\xa7 ok"},  // four bytes
      {"\x80", R},                                     // a lone continuation
  };
  for (const auto& [given, valid] : cases) {
    EXPECT_EQ(validText(given), valid);
    EXPECT_EQ(validText(validText(given)), validText(given)) << "valid text stays as it is";
  }
}

TEST(OutsideText, TheTerminalSeesControlCharactersEscaped) {
  const std::pair<std::string, std::string> cases[] = {
      {"bench-1", "bench-1"},
      {"ana\nFAKE ROW", "ana\\nFAKE ROW"},
      {"a\rb\tc", "a\\rb\\tc"},
      {"\x1b[2J\x1b[31mred", "\\x1b[2J\\x1b[31mred"},
      {"del\x7f", "del\\x7f"},
      {"c1\xc2\x9b", "c1\\x9b"},  // C1 control (CSI)
      {"\xe2\x80\xae"
       "evil",
       "\\u{202e}evil"},  // right-to-left override
      {"back\\slash", "back\\\\slash"},
      {"caf\xc3\xa9", "caf\xc3\xa9"},
  };
  for (const auto& [given, shown] : cases) EXPECT_EQ(terminalText(given), shown);
}

TEST(OutsideText, CsvCellsAreQuotedAndNeverFormulas) {
  const std::pair<std::string, std::string> cases[] = {
      {"bench-1", "bench-1"},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
      {"+1", "'+1"},
      {"-2", "'-2"},
      {"@SUM(A1)", "'@SUM(A1)"},
      {"\tx", "'\tx"},
      {"", ""},
  };
  for (const auto& [given, cell] : cases) EXPECT_EQ(csvCell(given), cell);
}

// A hub whose version is not UTF-8 gets a report every form can write (JSON refuses such
// text outright), with the text replaced as the history replaces it.
TEST(OutsideText, AReportOfAHubThatSendsNoTextCanBeWrittenInEveryForm) {
  selftest::SelfTestReport report;
  report.hubAddress = 2;
  report.firmwareVersion = "Hub caf\xe9 1.0";
  report.checks.push_back({"firmware version",
                           selftest::Verdict::Pass,
                           report.firmwareVersion,
                           "answered",
                           "\x1b[2J",
                           {}});
  EXPECT_THROW(selftest::reportJson(report).dump(), nlohmann::json::type_error);
  const auto valid = validReport(report);
  EXPECT_EQ(valid.firmwareVersion, "Hub caf" + R + " 1.0");
  EXPECT_EQ(selftest::reportJson(valid)["checks"][0]["measured"], "Hub caf" + R + " 1.0");
  EXPECT_NO_THROW(selftest::reportJson(valid).dump());
  EXPECT_EQ(validText(selftest::reportHtml(valid)), selftest::reportHtml(valid));
  EXPECT_EQ(terminalCheck(report.checks[0]).detail, "\\x1b[2J");
  EXPECT_EQ(terminalCheck(report.checks[0]).measured, "Hub caf" + R + " 1.0");
}

}  // namespace
}  // namespace nuv::history
