#pragma once

#include <string>

#include "recording/Reading.h"

namespace nuv {

// Readings as CSV, one row per value: time (ISO-8601 in UTC, with milliseconds), hub
// address, channel, quantity, value, unit.
inline constexpr const char* kCsvHeader = "time,hub,channel,quantity,value,unit";

// The row of `reading`, without a line break.
std::string csvRow(const Reading& reading);

// "2026-12-14T11:52:38.123Z".
std::string isoTime(std::chrono::system_clock::time_point time);

}  // namespace nuv
