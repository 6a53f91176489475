/*
 * Tells which motor or servo channel a packet switches on, and gives nothing for a packet that
 * switches one off or is of another type. The name is checked first, so other packets are not
 * decoded at all.
 */
#include "tests/support/OutputEnables.h"

#include "protocol/NUVPacket.h"
#include "protocol/Registry.h"

namespace nuv::test {

std::optional<EnabledOutput> outputEnabledBy(std::string_view name,
                                             std::span<const std::uint8_t> bytes) {
  const bool motor = name == "SetMotorChannelEnable";
  if (!motor && name != "SetServoEnable") return std::nullopt;
  const auto packet = decodePacket(bytes);
  const auto& payload = packet->payloadRecord();
  // The two commands name their fields differently, "enabled" for a motor and "enable" for a
  // servo.
  const auto* channel = payload.find(motor ? "motorChannel" : "servoChannel");
  const auto* on = payload.find(motor ? "enabled" : "enable");
  if (channel == nullptr || on == nullptr || on->toInt() == 0) return std::nullopt;
  return EnabledOutput{motor, static_cast<int>(channel->toInt())};
}

}  // namespace nuv::test
