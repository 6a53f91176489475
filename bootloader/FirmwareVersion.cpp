/*
 * Searches an image for its version marker and copies the printable text behind it, falling back
 * to a name made from the CRC-32.
 */
#include "bootloader/FirmwareVersion.h"

#include <algorithm>

#include "bootloader/Crc32.h"
#include "bootloader/HexText.h"

namespace nuv::boot {
namespace {

bool printable(std::uint8_t byte) { return byte >= 0x20 && byte <= 0x7E; }

}  // namespace

std::string firmwareVersionText(std::span<const std::uint8_t> image) {
  const auto marker =
      std::search(image.begin(), image.end(), kVersionMarker.begin(), kVersionMarker.end());
  if (marker != image.end()) {
    const auto textStart = marker + static_cast<std::ptrdiff_t>(kVersionMarker.size());
    const auto room = static_cast<std::size_t>(image.end() - textStart);
    // Near the end of the image room is the smaller value, which keeps the scan inside the bytes.
    const auto limit = textStart + static_cast<std::ptrdiff_t>(std::min(kMaxVersionLength, room));
    const auto textEnd = std::find_if_not(textStart, limit, printable);
    // A marker directly followed by a zero byte leaves an empty range and takes the fallback.
    if (textEnd != textStart) {
      return {textStart, textEnd};
    }
  }
  return "custom firmware crc " + hexDigits(crc32(image));
}

}  // namespace nuv::boot
