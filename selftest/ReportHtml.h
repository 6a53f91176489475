#pragma once

#include <string>
#include <string_view>

#include "selftest/SelfTestReport.h"

namespace nuv::selftest {

// The report as one self-contained HTML page: inline style, no scripts, nothing fetched.
// Hub address, firmware version, date, station, operator, the bridge's serial number, the
// overall verdict and every check; each result is written out in words as well as coloured,
// so a black-and-white print reads the same.
std::string reportHtml(const SelfTestReport& report);

// `text` with the characters that HTML gives a meaning (& < > ") written as entities.
std::string htmlEscaped(std::string_view text);

}  // namespace nuv::selftest
