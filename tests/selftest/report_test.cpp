// The report's forms: JSON with its schema, the HTML page, the terminal table; and the
// limits file.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "selftest/ReportHtml.h"
#include "selftest/ReportJson.h"
#include "selftest/ReportTable.h"
#include "selftest/SelfTestLimits.h"

namespace nuv::selftest {
namespace {

using testing::HasSubstr;
using testing::Not;

// A stopped run with one check of each verdict, texts that HTML must escape included.
SelfTestReport sampleReport() {
  // The tests below compare against these exact values, so a change here must be carried into the
  // expected JSON, page and table texts.
  SelfTestReport report;
  report.hubAddress = 5;
  // The JSON must carry this text unchanged, while the page must turn it into "&lt;1.0&gt; &amp;
  // more".
  report.firmwareVersion = "NUV Corvane Hub <1.0> & more";
  // Days plus 14 h 3 min 9 s give a UTC time point, which the JSON and the page both write as
  // "2024-05-17T14:03:09Z".
  report.startedAt = std::chrono::sys_days{std::chrono::year{2024} / 5 / 17} +
                     std::chrono::hours{14} + std::chrono::minutes{3} + std::chrono::seconds{9};
  report.motorsRun = true;
  report.motorPower = -8000;
  // The order counts: the JSON test reads the battery as check 0, the only one with a measurement,
  // and the IMU as check 1, which has none.
  report.checks = {
      {"battery",
       Verdict::Pass,
       "12600 mV",
       "11000–14500 mV",
       "",
       {{"battery", 12600, "mV", Range{11000, 14500}}}},
      {"IMU", Verdict::Fail, "", "8.8–10.8 m/s²", "no IMU answered at 0x28 on I2C bus 0"},
      {"motor 0", Verdict::Skip, "", "≥ 100 counts, ≥ 50 mA", "stopped by E-STOP"},
  };
  // Set together with a failed check, so the forms have to show both: the verdict stays FAIL and
  // the stop is mentioned beside it.
  report.stoppedByEmergencyStop = true;
  return report;
}

TEST(SelfTestReportForms, JsonCarriesEveryFieldUnderItsSchema) {
  const auto report = sampleReport();
  // Going through the dumped text checks what a reader of the file would parse, not just the
  // object in memory.
  const auto json = nlohmann::json::parse(reportJson(report).dump());

  EXPECT_EQ(json["schema"], "nuv-selftest/2");
  // Only the beginning is compared, so the text after it can change without breaking this test.
  EXPECT_THAT(json["software"].get<std::string>(), HasSubstr("NUV Hub Interface "));
  EXPECT_EQ(json["hub"], 5);
  EXPECT_EQ(json["firmware"], report.firmwareVersion);
  EXPECT_EQ(json["date"], "2024-05-17T14:03:09Z");
  EXPECT_EQ(json["motors"]["run"], true);
  EXPECT_EQ(json["motors"]["power"], -8000);
  EXPECT_EQ(json["stoppedByEmergencyStop"], true);
  EXPECT_EQ(json["verdict"], "FAIL");
  // The extra parentheses keep the preprocessor from splitting the braced list at its commas into
  // several macro arguments.
  EXPECT_EQ(json["counts"], (nlohmann::json{{"pass", 1}, {"fail", 1}, {"skip", 1}}));
  // This must be an ASSERT: the loop indexes the JSON array by the report's size, and a shorter
  // array would be read past its end.
  ASSERT_EQ(json["checks"].size(), report.checks.size());
  for (std::size_t k = 0; k < report.checks.size(); ++k) {
    const auto& check = report.checks[k];
    // Whole objects are compared, so a key added to a check's JSON fails here just as a missing or
    // wrong one does.
    EXPECT_EQ(json["checks"][k],
              (nlohmann::json{{"name", check.name},
                              {"verdict", verdictText(check.verdict)},
                              {"measured", check.measured},
                              {"limits", check.limits},
                              {"detail", check.detail},
                              {"values", measurementsJson(check.measurements)}}));
  }
  EXPECT_EQ(json["checks"][0]["values"],
            nlohmann::json::parse(R"([{"quantity": "battery", "value": 12600.0, "unit": "mV",
                                       "low": 11000.0, "high": 14500.0}])"));
  // A check without measurements still has the key, with an empty list rather than null.
  EXPECT_EQ(json["checks"][1]["values"], nlohmann::json::array()) << "the IMU measured nothing";
}

TEST(SelfTestReportForms, OverallVerdict) {
  struct Case {
    std::vector<Verdict> checks;
    bool stopped;
    Outcome outcome;
  };
  // A failure outranks a stop, so Fail with Skip stays Fail when stopped. A stop turns what would
  // have been a Pass into Incomplete, and a skipped check alone does not prevent a Pass.
  const Case cases[] = {
      {{Verdict::Pass, Verdict::Skip}, false, Outcome::Pass},
      {{Verdict::Pass, Verdict::Fail}, false, Outcome::Fail},
      {{Verdict::Pass, Verdict::Skip}, true, Outcome::Incomplete},
      {{Verdict::Fail, Verdict::Skip}, true, Outcome::Fail},
  };
  for (const auto& c : cases) {
    SelfTestReport report;
    for (const auto verdict : c.checks) report.checks.push_back({"check", verdict, "", "", ""});
    report.stoppedByEmergencyStop = c.stopped;
    EXPECT_EQ(report.outcome(), c.outcome) << outcomeText(c.outcome);
  }
}

TEST(SelfTestReportForms, HtmlPageHoldsEveryCheckAndTheVerdictAndFetchesNothing) {
  const auto page = reportHtml(sampleReport());

  EXPECT_THAT(page, HasSubstr("<td>5</td>"));
  EXPECT_THAT(page, HasSubstr("NUV Corvane Hub &lt;1.0&gt; &amp; more"));
  EXPECT_THAT(page, HasSubstr("2024-05-17T14:03:09Z"));
  EXPECT_THAT(page, HasSubstr("Verdict: <strong>FAIL</strong> (1 passed, 1 failed, 1 skipped)"));
  EXPECT_THAT(page, HasSubstr("Stopped by E-STOP"));
  // The row's class is the verdict's own text, so renaming a verdict also changes the class on the
  // page.
  EXPECT_THAT(page, HasSubstr("<tr class=\"PASS\"><td>PASS</td><td>battery</td><td>12600 mV</td>"
                              "<td>11000–14500 mV</td>"));
  EXPECT_THAT(page, HasSubstr("<tr class=\"FAIL\"><td>FAIL</td><td>IMU</td>"));
  EXPECT_THAT(page, HasSubstr("<tr class=\"SKIP\"><td>SKIP</td><td>motor 0</td>"));
  // Each of these fragments could make the page load something from elsewhere. The search covers
  // the whole page, visible text included, so the sample report must not contain them either.
  for (const auto* outside : {"<script", "src=", "href=", "http", "@import", "url("}) {
    EXPECT_THAT(page, Not(HasSubstr(outside)));
  }
}

TEST(SelfTestReportForms, TableLinesUpItsColumns) {
  // The whole text is compared, spaces included. Padding has to count characters, not UTF-8 bytes:
  // "8.8–10.8 m/s²" is 13 characters but 16 bytes, and gets 17 spaces to fill the 30-column LIMITS
  // field. An empty measured text is padded like any other, and a row without detail ends right
  // after its limits.
  const auto table = reportTable(sampleReport());
  EXPECT_EQ(
      table,
      "RESULT  CHECK                   MEASURED                           LIMITS"
      "                        DETAIL\n"
      "PASS    battery                 12600 mV                           11000–14500 mV\n"
      "FAIL    IMU                                                        8.8–10.8 m/s²"
      "                 no IMU answered at 0x28 on I2C bus 0\n"
      "SKIP    motor 0                                                    ≥ 100 counts, ≥ 50 mA"
      "         stopped by E-STOP\n"
      "Verdict: FAIL (hub 5: stopped by E-STOP; 1 passed, 1 failed, 1 skipped)\n");
}

TEST(SelfTestReportForms, EveryFormWarnsOfOutputsThatMayStillBeEnabled) {
  const std::string warning =
      "hub 5 did not confirm every switch-off: a motor or servo may still be enabled";
  // Both values are tried because a warning that is shown regardless of the flag would be as wrong
  // as one that is missing.
  for (const bool mayBeEnabled : {false, true}) {
    SCOPED_TRACE(mayBeEnabled ? "a switch-off unconfirmed" : "every switch-off confirmed");
    auto report = sampleReport();
    report.outputsMayBeEnabled = mayBeEnabled;
    // Yields whether the warning occurs, so that comparing it with the flag demands its presence
    // for true and its absence for false.
    const auto shown = [&](const std::string& form) {
      return form.find(warning) != std::string::npos;
    };
    EXPECT_EQ(nlohmann::json::parse(reportJson(report).dump())["outputsMayBeEnabled"],
              mayBeEnabled);
    EXPECT_EQ(shown(tableVerdict(report)), mayBeEnabled);
    EXPECT_EQ(shown(reportHtml(report)), mayBeEnabled);
  }
}

// The bench a run was made on, as the history keeps it: in the JSON as given, on the page
// escaped, and an unknown one said as such rather than left blank.
TEST(SelfTestReportForms, JsonAndPageSayWhereWhoAndThroughWhichBridge) {
  struct Case {
    TestBench bench;
    std::vector<std::string> rows;  // on the page
  };
  // The second bench is empty: the JSON keeps the empty strings, and only the page replaces them
  // with words.
  const Case cases[] = {
      {{"bench <7>", "ana & bo", "DQ0042"},
       {"<tr><th>Station</th><td>bench &lt;7&gt;</td></tr>",
        "<tr><th>Operator</th><td>ana &amp; bo</td></tr>",
        "<tr><th>Bridge serial number</th><td>DQ0042</td></tr>"}},
      {{},
       {"<tr><th>Station</th><td>unknown</td></tr>", "<tr><th>Operator</th><td>unknown</td></tr>",
        "<tr><th>Bridge serial number</th><td>none (not a USB bridge)</td></tr>"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bench.station);
    auto report = sampleReport();
    report.bench = c.bench;
    const auto json = nlohmann::json::parse(reportJson(report).dump());
    EXPECT_EQ(json["station"], c.bench.station);
    EXPECT_EQ(json["operator"], c.bench.operatorName);
    EXPECT_EQ(json["bridgeSerial"], c.bench.bridgeSerial);
    const auto page = reportHtml(report);
    for (const auto& row : c.rows) EXPECT_THAT(page, HasSubstr(row));
  }
}

TEST(SelfTestLimitsFile, OverridesByNameOrSaysWhatIsWrong) {
  struct Case {
    std::string json;
    std::optional<std::string> error;  // nothing: accepted
  };
  // The first case is applied again after the loop, by its index, so it has to stay first and stay
  // acceptable.
  const Case cases[] = {
      {R"({"battery": {"min": 10500}, "motor_counts": {"min": 50, "max": 5000}})", std::nullopt},
      {R"({})", std::nullopt},
      {R"({"battery": )", "not valid JSON"},
      {R"([1, 2])", "expected an object of limits"},
      {R"({"batery": {"min": 1}})",
       "unknown limit \"batery\"; the limits are 5v_monitor, battery, controller_temperature, "
       "gravity, motor_counts, motor_current"},
      {R"({"battery": 12000})", "battery: expected an object with \"min\", \"max\" or both"},
      {R"({"battery": {}})", "battery: expected an object with \"min\", \"max\" or both"},
      {R"({"battery": {"minimum": 1}})", "battery: unknown key \"minimum\""},
      {R"({"gravity": {"min": "9"}})", "gravity.min is not a number"},
      {R"({"battery": {"min": 15000}})", "battery: min 15000 is above max 14500"},
      {R"({"battery": {"min": 10000}, "volts": {"min": 1}})", "unknown limit \"volts\""},
      // Numbers a double cannot hold, and what JSON has no numbers for: named by line and key.
      {"{\n  \"battery\": {\n    \"min\": 10000,\n    \"max\": 1e400\n  }\n}",
       "line 4, battery.max: 1e400 is out of range"},
      {R"({"gravity": {"min": -1e400}})", "line 1, gravity.min: -1e400 is out of range"},
      {"{\"gravity\":\n {\"max\": nan}}", "line 2, gravity.max: not valid JSON"},
      {R"({"gravity": {"max": inf}})", "line 1, gravity.max: not valid JSON"},
      {R"({"gravity": {"max": -Infinity}})", "line 1, gravity.max: not valid JSON"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    // Fresh defaults for each case, so that an accepted override cannot leak into the check at the
    // end of the loop.
    SelfTestLimits limits;
    if (!c.error) {
      EXPECT_NO_THROW(limits.applyOverrides(c.json));
      continue;
    }
    try {
      limits.applyOverrides(c.json);
      // Reached only if nothing was thrown. An exception of another type is not caught here and
      // fails the test as well.
      ADD_FAILURE() << "accepted";
    } catch (const LimitsError& error) {
      EXPECT_THAT(error.what(), HasSubstr(*c.error));
    }
    // The telling case sets battery.min to 10000 and then names the unknown limit "volts": the
    // valid first part must not take effect, so the minimum is still the default 11000.
    EXPECT_EQ(limits[LimitId::Battery].min, 11000) << "a rejected file changes nothing";
  }

  SelfTestLimits limits;
  limits.applyOverrides(cases[0].json);
  EXPECT_EQ(limits[LimitId::Battery].min, 10500);
  EXPECT_EQ(limits[LimitId::Battery].max, 14500) << "the other end keeps its default";
  // A range with both ends is written "min–max"; one with only a lower end, like the motor current
  // here, is written with "≥".
  EXPECT_EQ(limitText(LimitId::MotorCounts, limits[LimitId::MotorCounts]), "50–5000 counts");
  EXPECT_EQ(limitText(LimitId::MotorCurrent, limits[LimitId::MotorCurrent]), "≥ 50 mA");
  EXPECT_EQ(limitText(LimitId::Gravity, limits[LimitId::Gravity]), "8.8–10.8 m/s²");
  // A second override builds on the first: motor_counts keeps the 50 set above and only its upper
  // end changes. Values this large are written with an exponent, as 1e308 would otherwise take 309
  // digits.
  limits.applyOverrides(R"({"motor_counts": {"max": 1e308}, "motor_current": {"max": 2.5e20}})");
  EXPECT_EQ(limitText(LimitId::MotorCounts, limits[LimitId::MotorCounts]), "50–1e308 counts");
  EXPECT_EQ(limitText(LimitId::MotorCurrent, limits[LimitId::MotorCurrent]), "50–2.5e20 mA");
  // An ordinary number gets no exponent: the seven digits before the point are kept and the third
  // decimal is dropped.
  EXPECT_EQ(numberText(-1234567.891), "-1234567.89");
}

TEST(SelfTestLimitsFile, AFileThatCannotBeUsedIsNamedInTheError) {
  const std::string path = testing::TempDir() + "selftest-limits.json";
  // The stream is a temporary, destroyed at the end of this statement, so the file is flushed and
  // closed before it is read below.
  std::ofstream(path) << "{\n  \"battery\": {\"max\": 1e400}\n}\n";
  SelfTestLimits limits;
  try {
    limits.applyOverridesFromFile(path);
    ADD_FAILURE() << "accepted";
  } catch (const LimitsError& error) {
    EXPECT_EQ(std::string(error.what()), path + ": line 2, battery.max: 1e400 is out of range");
  }
}

}  // namespace
}  // namespace nuv::selftest
