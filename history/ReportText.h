#pragma once

#include "selftest/SelfTestReport.h"

namespace nuv::history {

// A self-test report holds texts the hub sent (its version, above all): they are data. Free
// of the database clients, so that the Windows tools take these too.

// The report with every text made valid UTF-8 (history/OutsideText.h: what is not text is
// replaced by U+FFFD), as every output (JSON, HTML, the table) and the history take it.
selftest::SelfTestReport validReport(selftest::SelfTestReport report);
// The check as the terminal shows it: valid, its control characters escaped.
selftest::SelfTestCheck terminalCheck(selftest::SelfTestCheck check);

}  // namespace nuv::history
