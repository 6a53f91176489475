/*
 * Computes the checksum with zlib, carrying the running value from chunk to chunk.
 */
#include "bootloader/Crc32.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace nuv::boot {

std::uint32_t crc32(std::span<const std::uint8_t> bytes) {
  uLong crc = ::crc32(0L, Z_NULL, 0);
  while (!bytes.empty()) {
    // zlib takes a uInt length, which can be narrower than size_t; empty input skips the loop and
    // gives 0.
    const auto chunk = std::min<std::size_t>(bytes.size(), std::numeric_limits<uInt>::max());
    crc = ::crc32(crc, bytes.data(), static_cast<uInt>(chunk));
    bytes = bytes.subspan(chunk);
  }
  return static_cast<std::uint32_t>(crc);
}

}  // namespace nuv::boot
