/*
 * Cuts little-endian register blocks into proximity and 24-bit colour counts, then derives clear
 * light and the dominant colour. Both split functions extract channels through zentChannelAt and
 * differ in their starting register, hence in their offsets.
 */
#include "sensors/ZentReadings.h"

namespace nuv {

std::uint16_t zentProximity(std::uint32_t proximityWord) {
  return static_cast<std::uint16_t>(proximityWord & 0x7FF);
}

bool zentProximityOverflow(std::uint32_t proximityWord) { return ((proximityWord >> 11) & 1) != 0; }

std::uint32_t zentChannelAt(UInt128 block, int byteOffset) {
  // Offset 2 shifts out 16 bits, the proximity pair, and the mask then drops the channels above.
  return static_cast<std::uint32_t>((block >> (8 * byteOffset)) & 0xFFFFFF);
}

ZentAllReading splitZentAllBlock(UInt128 block) {
  ZentAllReading reading;
  reading.proximity = zentProximity(static_cast<std::uint32_t>(block & 0xFFFF));
  reading.infrared = zentChannelAt(block, 2);
  reading.green = zentChannelAt(block, 5);
  reading.blue = zentChannelAt(block, 8);
  reading.red = zentChannelAt(block, 11);
  return reading;
}

ZentRGBCReading splitZentColorBlock(UInt128 block) {
  // This block starts two bytes later, so each offset is two lower; infrared serves only to
  // compute clear.
  const std::uint32_t infrared = zentChannelAt(block, 0);
  ZentRGBCReading reading;
  reading.green = zentChannelAt(block, 3);
  reading.blue = zentChannelAt(block, 6);
  reading.red = zentChannelAt(block, 9);
  reading.clear = rgbi2c(reading.red, reading.green, reading.blue, infrared);
  return reading;
}

std::int64_t rgbi2c(std::int64_t r, std::int64_t g, std::int64_t b, std::int64_t ir) {
  // Signed 64-bit arithmetic keeps a negative result: 100 + 200 + 50 - 2 * 300 = -250.
  return r + g + b - 2 * ir;
}

std::string getDominantColor(std::int64_t r, std::int64_t g, std::int64_t b) {
  if (r >= g && r >= b) return "red";
  if (g >= b) return "green";
  return "blue";
}

}  // namespace nuv
