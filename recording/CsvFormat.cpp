/*
 * Turns one reading into a CSV line, with the time in UTC and the text fields quoted only where
 * they need it.
 */
#include "recording/CsvFormat.h"

#include <fmt/chrono.h>
#include <fmt/format.h>

namespace nuv {
namespace {

// A field as CSV: quoted when it holds a separator, a quote or a line break.
std::string field(const std::string& text) {
  if (text.find_first_of(",\"\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char c : text) {
    // A quote inside the field is doubled: a"b becomes "a""b".
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

}  // namespace

std::string isoTime(std::chrono::system_clock::time_point time) {
  // Rounding down keeps the milliseconds within 0 to 999 even before 1970: -1 ms splits into
  // second -1 and 999 ms.
  const auto milliseconds = std::chrono::floor<std::chrono::milliseconds>(time);
  const auto seconds = std::chrono::floor<std::chrono::seconds>(milliseconds);
  return fmt::format("{:%Y-%m-%dT%H:%M:%S}.{:03d}Z",
                     fmt::gmtime(std::chrono::system_clock::to_time_t(seconds)),
                     static_cast<int>((milliseconds - seconds).count()));
}

std::string csvRow(const Reading& reading) {
  return fmt::format("{},{},{},{},{},{}", isoTime(reading.time), reading.hub,
                     field(reading.channel), field(reading.quantity), reading.value,
                     field(reading.unit));
}

}  // namespace nuv
