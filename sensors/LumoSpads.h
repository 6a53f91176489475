#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace nuv {

// The reference SPAD map: 48 enable bits in six bytes (registers 0xB0 to 0xB5),
// bit i in byte i / 8 at position i % 8.
using LumoSpadMap = std::array<std::uint8_t, 6>;

struct LumoSpadSelection {
  LumoSpadMap map{};
  // The driver's trace of the selection, one line per cleared or counted bit.
  std::vector<std::string> trace;
};

// Index of the first SPAD the selection may keep: aperture SPADs start at 12.
int firstSpadToEnable(bool spadTypeIsAperture);

// Keeps the first `spadCount` enabled SPADs from firstSpadToEnable on and clears every
// other bit of the factory map.
LumoSpadSelection selectReferenceSpads(const LumoSpadMap& factoryMap, int spadCount,
                                       bool spadTypeIsAperture);

}  // namespace nuv
