#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

#include "selftest/SelfTestReport.h"

namespace nuv::selftest {

// The schema of reportJson; a reader checks it before it trusts the other fields. Version 2
// adds "values" to each check and keeps every field of version 1 as it was; "station",
// "operator" and "bridgeSerial" came later, beside the others, which stay as they were.
inline constexpr std::string_view kReportSchema = "nuv-selftest/2";

// The report as JSON, fields in this order:
//   schema                  kReportSchema
//   software                "NUV Hub Interface <version>", the program that ran the test
//   hub                     the hub's address
//   firmware                its version text ("" when it did not tell)
//   date                    the start, UTC, ISO 8601: "2024-05-17T14:03:09Z"
//   station                 the bench computer's name ("" when not known)
//   operator                who ran the test ("" when not known)
//   bridgeSerial            USB serial number of the hub's bridge ("" for a port without one)
//   motors                  {"run": bool, "power": P} (power 0 when not run)
//   stoppedByEmergencyStop  bool
//   outputsMayBeEnabled     bool: a switch-off the hub did not confirm
//   verdict                 "PASS", "FAIL" or "INCOMPLETE"
//   counts                  {"pass": n, "fail": n, "skip": n}
//   checks                  [{"name", "verdict" ("PASS"/"FAIL"/"SKIP"), "measured", "limits",
//                             "detail", "values"}], in the order they ran; "values" holds the
//                             numbers the check measured (none when it measures none or did
//                             not get that far): [{"quantity" (the limit's name, "battery"),
//                             "value", "unit", "low", "high" (null for an open end)}]
nlohmann::ordered_json reportJson(const SelfTestReport& report);
// One check's "values".
nlohmann::ordered_json measurementsJson(const std::vector<Measurement>& measurements);

}  // namespace nuv::selftest
