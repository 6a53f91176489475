#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "selftest/SelfTestReport.h"

namespace nuv::history {

// One number a check measured (selftest::Measurement); an open limit is nothing.
struct MeasurementRecord {
  std::string quantity;
  double value = 0;
  std::string unit;
  std::optional<double> low;
  std::optional<double> high;
};

struct CheckRecord {
  std::string name;
  std::string verdict;  // "PASS", "FAIL", "SKIP"
  std::string measured;
  std::string limits;
  std::string detail;
  std::vector<MeasurementRecord> measurements{};
};

// How a run ended, beside its checks.
inline constexpr const char* kEndedNormally = "";
inline constexpr const char* kEndedByEmergencyStop = "E-STOP";
inline constexpr const char* kEndedByInterrupt = "interrupt";

// One self-test as the history keeps it.
struct RunRecord {
  std::string id;         // a UUID, made when the run is recorded
  std::string startedAt;  // UTC, ISO 8601: "2024-05-17T14:03:09Z"
  std::string endedAt;
  std::string station;       // the bench computer: its host name, or a configured name
  std::string operatorName;  // the login name, or a configured name
  std::string software;      // "NUV Hub Interface 1.2.0"
  std::string bridgeSerial;  // USB serial number of the hub bridge; "" through a plain tty
  int hubAddress = 0;
  std::string firmware;
  std::string limits;   // the limits used, as a JSON object of ranges by limit name
  std::string verdict;  // "PASS", "FAIL", "INCOMPLETE"
  std::string endedBy;  // kEndedNormally, kEndedByEmergencyStop or kEndedByInterrupt
  bool motorsRun = false;
  int motorPower = 0;
  bool outputsMayBeEnabled = false;
  std::vector<CheckRecord> checks;
};

// Who ran a test where, for the records of that bench.
using Bench = selftest::TestBench;
// The host name and login name, unless NUV_STATION or NUV_OPERATOR name others; no bridge
// serial number (the program that opened the port knows it: NUVcomm::bridgeSerial()).
Bench thisBench();

// A fresh random (version 4) UUID.
std::string newRunId();

// The record of `report` (station, operator and bridge serial number from report.bench), ended
// now with the given limits. `endedBy` tells an interrupt apart from an E-STOP, which the
// report alone does not.
RunRecord recordOf(const selftest::SelfTestReport& report, const selftest::SelfTestLimits& limits,
                   const std::string& endedBy);

// The record with every text made valid (validText): what the history stores and shows.
RunRecord validRecord(RunRecord record);

// The report again, as the report forms (table, HTML) show it.
selftest::SelfTestReport reportOf(const RunRecord& record);

// Every field, for --json and the outbox; recordFromJson reads it back (throws
// nlohmann::json::exception on a malformed record).
nlohmann::ordered_json recordJson(const RunRecord& record);
RunRecord recordFromJson(const nlohmann::ordered_json& json);

}  // namespace nuv::history
