#pragma once

#include <string>

#include "selftest/SelfTestReport.h"

namespace nuv::selftest {

// The report as a plain-text table, one line per check, printed as the checks end:
//
//   RESULT  CHECK                   MEASURED                  LIMITS                  DETAIL
//   PASS    5 V monitor             5012 mV                   4750–5250 mV
//   ...
//   Verdict: PASS (hub 2: 17 passed, 0 failed, 8 skipped)
//
// and, when a switch-off was not confirmed, "Warning: " and outputsWarning() after it.
// Each line ends with a line break.
std::string tableHeader();
std::string tableRow(const SelfTestCheck& check);
std::string tableVerdict(const SelfTestReport& report);
// The three together.
std::string reportTable(const SelfTestReport& report);

}  // namespace nuv::selftest
