/*
 * Narrows a factory SPAD map to the requested number of enabled bits in one pass, working on a
 * copy of it.
 */
#include "sensors/LumoSpads.h"

#include "sensors/TraceText.h"

namespace nuv {

int firstSpadToEnable(bool spadTypeIsAperture) { return spadTypeIsAperture ? 12 : 0; }

LumoSpadSelection selectReferenceSpads(const LumoSpadMap& factoryMap, int spadCount,
                                       bool spadTypeIsAperture) {
  LumoSpadSelection selection{factoryMap, {}};
  const int first = firstSpadToEnable(spadTypeIsAperture);
  int enabled = 0;
  for (int i = 0; i < 48; ++i) {
    auto& byte = selection.map[static_cast<std::size_t>(i / 8)];
    const auto mask = static_cast<std::uint8_t>(1U << (i % 8));
    // Clears the bits below the start and, once the count is reached, all that follow; bits
    // already 0 are traced too. With fewer enabled bits than asked for, those from the start on
    // all stay.
    if (i < first || enabled == spadCount) {
      byte = static_cast<std::uint8_t>(byte & ~mask);
      selection.trace.push_back("TMP IDX A: " + std::to_string(i / 8) + " set to " + hexText(byte));
    } else if ((byte & mask) != 0) {
      ++enabled;
      selection.trace.push_back("TMP IDX B: spads_enabled+=1");
    }
  }
  return selection;
}

}  // namespace nuv
