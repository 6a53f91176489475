/*
 * Turns a finished self-test report into the record the history keeps, and turns that record into
 * JSON or into a report again. recordOf adds what the report lacks: an id, the end time, the
 * software and the limits used. recordJson and recordFromJson are a pair and must agree on keys
 * and on how absent numbers are written. An open limit changes form on the way: infinite in the
 * report, an empty optional in the record, null among the JSON values, and a left-out key in the
 * limits text. The functions share no state; each builds its result from its arguments, the
 * environment or the clock.
 */
#include "history/RunRecord.h"

#include <pwd.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <random>

#include "history/OutsideText.h"
#include "version/Version.h"

namespace nuv::history {
namespace {

// JSON has no infinity, so an infinite end of either sign becomes nothing.
std::optional<double> limitEnd(double end) {
  return std::isinf(end) ? std::nullopt : std::optional<double>(end);
}

// A variable that is set but empty counts as not set, so NUV_STATION="" still gives the host name.
std::string environmentOr(const char* variable, std::string fallback) {
  const char* value = std::getenv(variable);
  return value && *value ? value : fallback;
}

std::string hostName() {
  std::array<char, 256> name{};
  // The array starts zeroed and its last byte is never offered to gethostname, so a name cut to
  // fit still ends in NUL.
  if (gethostname(name.data(), name.size() - 1) != 0) return "unknown";
  return name.data();
}

std::string loginName() {
  // getpwuid returns storage that a later call may overwrite; the name is copied into the returned
  // string at once.
  if (const passwd* user = getpwuid(getuid()); user && user->pw_name) return user->pw_name;
  return environmentOr("USER", "unknown");
}

// Ranges come in the order of kLimits, which ordered_json keeps. A range with min 4.5 and no upper
// end becomes {"min":4.5}, and one open on both sides {}.
std::string limitsJson(const selftest::SelfTestLimits& limits) {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  for (const auto& info : selftest::kLimits) {
    nlohmann::ordered_json range = nlohmann::ordered_json::object();
    if (auto min = limitEnd(limits[info.id].min)) range["min"] = *min;
    if (auto max = limitEnd(limits[info.id].max)) range["max"] = *max;
    json[std::string(info.name)] = range;
  }
  return json.dump();
}

// The inverse of verdictText for the two decided verdicts; any other text, known or not, reads as
// Skip.
selftest::Verdict verdictOf(const std::string& text) {
  if (text == "PASS") return selftest::Verdict::Pass;
  if (text == "FAIL") return selftest::Verdict::Fail;
  return selftest::Verdict::Skip;
}

// Text that does not parse gives the clock's epoch instead of an error. timegm reads the fields as
// UTC, where mktime would shift them by the local time zone.
std::chrono::system_clock::time_point timeOf(const std::string& iso) {
  std::tm utc{};
  if (!strptime(iso.c_str(), "%Y-%m-%dT%H:%M:%SZ", &utc)) return {};
  return std::chrono::system_clock::from_time_t(timegm(&utc));
}

// Nothing is written as null rather than left out, because recordFromJson requires the key to be
// there.
nlohmann::ordered_json optionalJson(const std::optional<double>& value) {
  return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json();
}

// The limits as JSON; text that is not JSON (from another program) as a string.
nlohmann::ordered_json limitsOf(const std::string& text) {
  // With exceptions off, a failed parse returns a discarded value, which must be tested before it
  // is used.
  auto json = nlohmann::ordered_json::parse(text, nullptr, /*allow_exceptions=*/false);
  return json.is_discarded() ? nlohmann::ordered_json(text) : json;
}

// A number of the record; JSON writes one that is not finite as null.
double numberOf(const nlohmann::ordered_json& json) {
  // Brings a NaN back as NaN. An infinite value also returns as NaN, since null no longer tells
  // which it was.
  return json.is_null() ? std::nan("") : json.get<double>();
}

std::optional<double> optionalOf(const nlohmann::ordered_json& json) {
  return json.is_null() ? std::nullopt : std::optional<double>(json.get<double>());
}

}  // namespace

Bench thisBench() {
  return {environmentOr("NUV_STATION", hostName()), environmentOr("NUV_OPERATOR", loginName()), ""};
}

// Sixteen random bytes, of which six bits are then fixed, written as 32 lower-case hex digits and
// four hyphens.
std::string newRunId() {
  std::random_device random;
  std::array<std::uint8_t, 16> bytes{};
  for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
  // The high half of byte 6 holds the version: 0xAB becomes 0x4B.
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0f) | 0x40);  // version 4
  // The top two bits of byte 8 become 10, so 0xFF turns into 0xBF and the digit there is 8, 9, a
  // or b.
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3f) | 0x80);  // RFC 4122 variant
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id;
  for (std::size_t k = 0; k < bytes.size(); ++k) {
    // Hyphens before bytes 4, 6, 8 and 10 give the usual 8-4-4-4-12 groups.
    if (k == 4 || k == 6 || k == 8 || k == 10) id += '-';
    id += kHex[bytes[k] >> 4];
    id += kHex[bytes[k] & 0x0f];
  }
  return id;
}

// Call it once per run, when the run is over: each call draws a new id and takes the current time
// as the end, so a second call on the same report describes a different run.
RunRecord recordOf(const selftest::SelfTestReport& report, const selftest::SelfTestLimits& limits,
                   const std::string& endedBy) {
  RunRecord record;
  record.id = newRunId();
  record.startedAt = selftest::isoTime(report.startedAt);
  record.endedAt = selftest::isoTime(std::chrono::system_clock::now());
  record.station = report.bench.station;
  record.operatorName = report.bench.operatorName;
  record.software = std::string("NUV Hub Interface ") + kVersion;
  record.bridgeSerial = report.bench.bridgeSerial;
  record.hubAddress = report.hubAddress;
  record.firmware = report.firmwareVersion;
  record.limits = limitsJson(limits);
  record.verdict = std::string(selftest::outcomeText(report.outcome()));
  // A reason given by the caller prevails. The report's emergency stop flag counts only when
  // `endedBy` is empty.
  record.endedBy =
      endedBy.empty() && report.stoppedByEmergencyStop ? kEndedByEmergencyStop : endedBy;
  record.motorsRun = report.motorsRun;
  record.motorPower = report.motorPower;
  record.outputsMayBeEnabled = report.outputsMayBeEnabled;
  for (const auto& check : report.checks) {
    CheckRecord checkRecord{check.name,     std::string(selftest::verdictText(check.verdict)),
                            check.measured, check.limits,
                            check.detail,   {}};
    for (const auto& m : check.measurements) {
      checkRecord.measurements.push_back(
          {m.quantity, m.value, m.unit, limitEnd(m.range.min), limitEnd(m.range.max)});
    }
    record.checks.push_back(std::move(checkRecord));
  }
  // Made valid last, when the hub's texts and the bench's names are all in place.
  return validRecord(std::move(record));
}

// Running it again changes nothing, since U+FFFD is itself valid; a caller need not know whether a
// record has been through it.
RunRecord validRecord(RunRecord record) {
  for (auto* text : {&record.id, &record.startedAt, &record.endedAt, &record.station,
                     &record.operatorName, &record.software, &record.bridgeSerial, &record.firmware,
                     &record.limits, &record.verdict, &record.endedBy}) {
    *text = validText(*text);
  }
  for (auto& check : record.checks) {
    for (auto* text :
         {&check.name, &check.verdict, &check.measured, &check.limits, &check.detail}) {
      *text = validText(*text);
    }
    for (auto& m : check.measurements) {
      m.quantity = validText(m.quantity);
      m.unit = validText(m.unit);
    }
  }
  return record;
}

// The id, end time, software, limits text and overall verdict are not carried over. The checks
// keep their order.
selftest::SelfTestReport reportOf(const RunRecord& record) {
  selftest::SelfTestReport report;
  report.hubAddress = static_cast<std::uint8_t>(record.hubAddress);
  report.firmwareVersion = record.firmware;
  report.startedAt = timeOf(record.startedAt);
  report.motorsRun = record.motorsRun;
  report.motorPower = record.motorPower;
  report.bench = {record.station, record.operatorName, record.bridgeSerial};
  report.stoppedByEmergencyStop = !record.endedBy.empty();
  report.outputsMayBeEnabled = record.outputsMayBeEnabled;
  for (const auto& check : record.checks) {
    selftest::SelfTestCheck reportCheck{
        check.name, verdictOf(check.verdict), check.measured, check.limits, check.detail, {}};
    for (const auto& m : check.measurements) {
      // Range needs both ends, so a missing low becomes -kNoLimit and a missing high +kNoLimit.
      reportCheck.measurements.push_back({m.quantity, m.value, m.unit,
                                          selftest::Range{m.low.value_or(-selftest::kNoLimit),
                                                          m.high.value_or(selftest::kNoLimit)}});
    }
    report.checks.push_back(std::move(reportCheck));
  }
  return report;
}

nlohmann::ordered_json recordJson(const RunRecord& given) {
  // A valid copy is taken because the JSON library's dump throws by default on a string that is
  // not UTF-8.
  const RunRecord record = validRecord(given);
  nlohmann::ordered_json checks = nlohmann::ordered_json::array();
  for (const auto& check : record.checks) {
    // Created as an array so that a check without measurements gives [] and not null.
    nlohmann::ordered_json values = nlohmann::ordered_json::array();
    for (const auto& m : check.measurements) {
      values.push_back({{"quantity", m.quantity},
                        {"value", m.value},
                        {"unit", m.unit},
                        {"low", optionalJson(m.low)},
                        {"high", optionalJson(m.high)}});
    }
    checks.push_back({{"name", check.name},
                      {"verdict", check.verdict},
                      {"measured", check.measured},
                      {"limits", check.limits},
                      {"detail", check.detail},
                      {"values", std::move(values)}});
  }
  // The limits text is parsed and embedded as an object, so readers need not decode JSON within a
  // string.
  return {{"id", record.id},
          {"startedAt", record.startedAt},
          {"endedAt", record.endedAt},
          {"station", record.station},
          {"operator", record.operatorName},
          {"software", record.software},
          {"bridgeSerial", record.bridgeSerial},
          {"hub", record.hubAddress},
          {"firmware", record.firmware},
          {"limits", limitsOf(record.limits)},
          {"verdict", record.verdict},
          {"endedBy", record.endedBy},
          {"motors", {{"run", record.motorsRun}, {"power", record.motorPower}}},
          {"outputsMayBeEnabled", record.outputsMayBeEnabled},
          {"checks", std::move(checks)}};
}

// Each key used here must be present and of the right type, because at() and get() throw
// otherwise; further keys are ignored. Texts are taken as they are, without validRecord.
RunRecord recordFromJson(const nlohmann::ordered_json& json) {
  RunRecord record;
  record.id = json.at("id").get<std::string>();
  record.startedAt = json.at("startedAt").get<std::string>();
  record.endedAt = json.at("endedAt").get<std::string>();
  record.station = json.at("station").get<std::string>();
  record.operatorName = json.at("operator").get<std::string>();
  record.software = json.at("software").get<std::string>();
  record.bridgeSerial = json.at("bridgeSerial").get<std::string>();
  record.hubAddress = json.at("hub").get<int>();
  record.firmware = json.at("firmware").get<std::string>();
  const auto& limits = json.at("limits");
  // Undoes limitsOf: a string was text that did not parse and is taken back as it was, while
  // anything else is written out as compact JSON again.
  record.limits = limits.is_string() ? limits.get<std::string>() : limits.dump();
  record.verdict = json.at("verdict").get<std::string>();
  record.endedBy = json.at("endedBy").get<std::string>();
  record.motorsRun = json.at("motors").at("run").get<bool>();
  record.motorPower = json.at("motors").at("power").get<int>();
  record.outputsMayBeEnabled = json.at("outputsMayBeEnabled").get<bool>();
  for (const auto& check : json.at("checks")) {
    CheckRecord checkRecord{
        check.at("name").get<std::string>(),     check.at("verdict").get<std::string>(),
        check.at("measured").get<std::string>(), check.at("limits").get<std::string>(),
        check.at("detail").get<std::string>(),   {}};
    for (const auto& m : check.at("values")) {
      checkRecord.measurements.push_back({m.at("quantity").get<std::string>(),
                                          numberOf(m.at("value")), m.at("unit").get<std::string>(),
                                          optionalOf(m.at("low")), optionalOf(m.at("high"))});
    }
    record.checks.push_back(std::move(checkRecord));
  }
  return record;
}

}  // namespace nuv::history
