#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace nuv::test {

// A motor or servo output that a packet switches on.
struct EnabledOutput {
  bool motor = false;  // a motor channel; else a servo channel
  int channel = 0;
};

// The output that the packet `bytes`, of type `name` (as a wire log names it), switches on:
// a SetMotorChannelEnable or SetServoEnable whose enable is set. Nothing for any other
// packet, a disable among them.
std::optional<EnabledOutput> outputEnabledBy(std::string_view name,
                                             std::span<const std::uint8_t> bytes);

}  // namespace nuv::test
