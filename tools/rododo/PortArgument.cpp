/*
 * Maps the port argument to the device name to open. The platform is chosen at compile time:
 * Windows builds expand bare numbers, other builds reject Windows-style names with an explanation
 * instead of trying to open them.
 */
#include "tools/rododo/PortArgument.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "tools/rododo/FlashFailure.h"

namespace nuv::rododo {
namespace {

// False for empty text. The lambda takes unsigned char because std::isdigit is undefined for
// negative values.
bool allDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

#ifndef _WIN32
bool hasComPrefix(std::string_view text) {
  // The length test comes first, keeping the three index accesses in range; "COM" alone does not
  // match.
  return text.size() > 3 && std::toupper(static_cast<unsigned char>(text[0])) == 'C' &&
         std::toupper(static_cast<unsigned char>(text[1])) == 'O' &&
         std::toupper(static_cast<unsigned char>(text[2])) == 'M';
}
#endif

}  // namespace

std::string windowsPortFor(const std::string& portArgument) {
  return allDigits(portArgument) ? "COM" + portArgument : portArgument;
}

std::string serialDeviceFor(const std::string& portArgument) {
#ifdef _WIN32
  if (portArgument.empty()) {
    throw FlashFailure(kUsage, "no port given: pass the COM port with -c");
  }
  return windowsPortFor(portArgument);
#else
  if (portArgument.empty()) {
    throw FlashFailure(kUsage, "no port given: pass the serial device path with -c");
  }
  const bool bareNumber = allDigits(portArgument);
  // "com7" is refused and reported as COM7, but "COMX" has no number after the prefix and is
  // returned unchanged as a path.
  if (bareNumber || (hasComPrefix(portArgument) && allDigits(portArgument.substr(3)))) {
    const std::string number = bareNumber ? portArgument : portArgument.substr(3);
    throw FlashFailure(kUsage, "-c " + portArgument + " names the Windows port COM" + number +
                                   ", which does not exist on this system; pass the serial "
                                   "device path instead, e.g. -c /dev/ttyUSB0");
  }
  return portArgument;
#endif
}

}  // namespace nuv::rododo
