/*
 * Formats through snprintf into nine characters, eight digits plus the terminator.
 */
#include "bootloader/HexText.h"

#include <cstdio>

namespace nuv::boot {

std::string hexDigits(std::uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(value));
  return text;
}

}  // namespace nuv::boot
