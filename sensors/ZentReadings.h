#pragma once

#include <cstdint>
#include <string>

#include "protocol/WideInt.h"

namespace nuv {

// Every value of the colour/proximity chip, from one 14-byte read starting at 0x08.
struct ZentAllReading {
  std::uint32_t red = 0;
  std::uint32_t green = 0;
  std::uint32_t blue = 0;
  std::uint32_t infrared = 0;
  std::uint16_t proximity = 0;

  friend bool operator==(const ZentAllReading&, const ZentAllReading&) = default;
};

// The colour channels with the clear value computed from them (rgbi2c).
struct ZentRGBCReading {
  std::uint32_t red = 0;
  std::uint32_t green = 0;
  std::uint32_t blue = 0;
  std::int64_t clear = 0;

  friend bool operator==(const ZentRGBCReading&, const ZentRGBCReading&) = default;
};

// Proximity register pair (0x08 low, 0x09 high): bits 0-10 are the value, bit 11 flags
// an overflow.
std::uint16_t zentProximity(std::uint32_t proximityWord);
bool zentProximityOverflow(std::uint32_t proximityWord);
// The 24-bit light count at `byteOffset` of a little-endian block.
std::uint32_t zentChannelAt(UInt128 block, int byteOffset);

// Splits the 14 bytes from 0x08: proximity (2), infrared, green, blue, red (3 each).
ZentAllReading splitZentAllBlock(UInt128 block);
// Splits the 12 bytes from 0x0A: infrared, green, blue, red (3 each).
ZentRGBCReading splitZentColorBlock(UInt128 block);

// Clear light estimated from the colour channels: r + g + b - 2 * ir (may be negative).
std::int64_t rgbi2c(std::int64_t r, std::int64_t g, std::int64_t b, std::int64_t ir);
// "red", "green" or "blue", whichever is largest; on a tie the first in that order.
std::string getDominantColor(std::int64_t r, std::int64_t g, std::int64_t b);

}  // namespace nuv
