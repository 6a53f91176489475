/*
 * Reads port numbers and USB serial numbers out of Windows names by text work alone, with no
 * system call. comPortNumber decides what counts as a COM port; win32DevicePath and
 * flasherPortArgument build on it and pass other text through unchanged.
 * serialNumberFromInstanceId cuts its ids apart with field.
 */
#include "link/ComPortName.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace nuv {
namespace {

constexpr std::string_view kDevicePrefix = R"(\\.\)";

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
           // toupper needs a value in the unsigned char range; a negative char would be undefined
           // behaviour.
           return std::toupper(static_cast<unsigned char>(a)) ==
                  std::toupper(static_cast<unsigned char>(b));
         });
}

// The field of `text` between the `index`th `separator` and the next one.
std::string_view field(std::string_view text, char separator, std::size_t index) {
  // Too few separators give an empty field; the last field runs to the end of the text.
  for (; index > 0; --index) {
    const auto next = text.find(separator);
    if (next == std::string_view::npos) return {};
    text.remove_prefix(next + 1);
  }
  return text.substr(0, text.find(separator));
}

}  // namespace

std::optional<unsigned> comPortNumber(std::string_view name) {
  if (name.starts_with(kDevicePrefix)) name.remove_prefix(kDevicePrefix.size());
  if (!startsWithNoCase(name, "COM")) return std::nullopt;
  const std::string_view digits = name.substr(3);
  unsigned number = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  // from_chars takes no sign or space for an unsigned and reports overflow, and end must reach the
  // last character. So "COM7x" fails, while "COM007" gives 7.
  if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size() ||
      number == 0) {
    return std::nullopt;
  }
  return number;
}

std::string win32DevicePath(std::string_view name) {
  const auto number = comPortNumber(name);
  if (!number) return std::string(name);
  return std::string(kDevicePrefix) + "COM" + std::to_string(*number);
}

std::string flasherPortArgument(std::string_view name) {
  const auto number = comPortNumber(name);
  return number ? std::to_string(*number) : std::string(name);
}

std::optional<std::string> serialNumberFromInstanceId(std::string_view instanceId) {
  const std::string_view device = field(instanceId, '\\', 1);
  if (startsWithNoCase(instanceId, "FTDIBUS\\")) {
    const std::string_view serial = field(device, '+', 2);
    // For the device part VID_0403+PID_6015+DK0ABCDEA, field 2 is DK0ABCDEA and its last letter is
    // cut off. With fewer than two characters no serial number would be left.
    if (serial.size() < 2) return std::nullopt;
    return std::string(serial.substr(0, serial.size() - 1));
  }
  if (startsWithNoCase(instanceId, "USB\\")) {
    const std::string_view serial = field(instanceId, '\\', 2);
    if (serial.empty() || serial.find('&') != std::string_view::npos) return std::nullopt;
    return std::string(serial);
  }
  return std::nullopt;
}

}  // namespace nuv
