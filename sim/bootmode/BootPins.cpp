/*
 * Detects the reset line's low-to-high edge between calls and samples boot-select at that moment.
 */
#include "sim/bootmode/BootPins.h"

namespace nuv::sim {
namespace {

constexpr std::uint8_t kReset = 0x01;       // CBUS0
constexpr std::uint8_t kBootSelect = 0x02;  // CBUS1

}  // namespace

bool BootPins::drive(std::uint8_t outputs, std::uint8_t levels) {
  // Non-outputs read high: outputs 0x01 with levels 0x00 gives 0xFE.
  const auto lines = static_cast<std::uint8_t>((levels & outputs) | ~outputs);
  const bool resetHeld = (lines & kReset) == 0;
  const bool released = resetHeld_ && !resetHeld;
  resetHeld_ = resetHeld;
  return released && (lines & kBootSelect) == 0;
}

}  // namespace nuv::sim
