/*
 * Turns a self-test report into one ordered JSON object. The scalar fields are copied or worded,
 * the checks are walked once in the order they ran, and each check's numbers are nested in it
 * through measurementsJson, which passes both range ends through limitEnd. The object keeps
 * insertion order, so the order of the brace lists here is the order a reader sees.
 */
#include "selftest/ReportJson.h"

#include <cmath>
#include <string>

#include "version/Version.h"

namespace nuv::selftest {
namespace {

// JSON has no infinity, so an open end becomes null: a range from 100 upwards gives low 100.0 and
// high null.
nlohmann::ordered_json limitEnd(double end) {
  return std::isinf(end) ? nlohmann::ordered_json() : nlohmann::ordered_json(end);
}

}  // namespace

nlohmann::ordered_json measurementsJson(const std::vector<Measurement>& measurements) {
  // Made an array explicitly, so a check without measurements gives [] and not null.
  nlohmann::ordered_json values = nlohmann::ordered_json::array();
  for (const auto& measurement : measurements) {
    values.push_back({{"quantity", measurement.quantity},
                      {"value", measurement.value},
                      {"unit", measurement.unit},
                      {"low", limitEnd(measurement.range.min)},
                      {"high", limitEnd(measurement.range.max)}});
  }
  return values;
}

nlohmann::ordered_json reportJson(const SelfTestReport& report) {
  nlohmann::ordered_json checks = nlohmann::ordered_json::array();
  for (const auto& check : report.checks) {
    checks.push_back({{"name", check.name},
                      {"verdict", verdictText(check.verdict)},
                      {"measured", check.measured},
                      {"limits", check.limits},
                      {"detail", check.detail},
                      {"values", measurementsJson(check.measurements)}});
  }
  // Verdict and counts are worked out from the checks at this moment, so the report must be
  // complete before the call.
  return {{"schema", kReportSchema},
          {"software", std::string("NUV Hub Interface ") + kVersion},
          {"hub", report.hubAddress},
          {"firmware", report.firmwareVersion},
          {"date", isoTime(report.startedAt)},
          {"station", report.bench.station},
          {"operator", report.bench.operatorName},
          {"bridgeSerial", report.bench.bridgeSerial},
          {"motors", {{"run", report.motorsRun}, {"power", report.motorPower}}},
          {"stoppedByEmergencyStop", report.stoppedByEmergencyStop},
          {"outputsMayBeEnabled", report.outputsMayBeEnabled},
          {"verdict", outcomeText(report.outcome())},
          {"counts",
           {{"pass", report.count(Verdict::Pass)},
            {"fail", report.count(Verdict::Fail)},
            {"skip", report.count(Verdict::Skip)}}},
          {"checks", std::move(checks)}};
}

}  // namespace nuv::selftest
