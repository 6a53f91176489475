// Servo and PWM commands; both drive the same six pulse outputs.

#include "sim/CommandHelpers.h"

namespace nuv::sim {
namespace {

// Looks up the output behind a channel number, or returns nullptr for kServoCount and above. Servo
// and PWM handlers share this function, so both number the same outputs in the same way, and each
// must answer kBadChannel on null.
PulseOutput* outputAt(CommandContext& c, const NUVBytes& channel) {
  const std::size_t n = number(channel);
  return n < kServoCount ? &c.hub.servos[n] : nullptr;
}

// Registers the servo handlers. Frame period, pulse width and enable are three independent fields:
// each setter changes one and leaves the others as they were, so a client may send them in any
// order.
void addServoMessages(CommandTable& table) {
  on<SetServoConfiguration>(table, [](CommandContext& c, const SetServoConfiguration_Payload& p) {
    PulseOutput* out = outputAt(c, p.servoChannel);
    if (out == nullptr) return nack(NackCode::kBadChannel);
    // The field holds 16 bits, so the cast keeps the low 16 bits of the number: 20000 is stored as
    // it is.
    out->framePeriodUs = static_cast<std::uint16_t>(number(p.framePeriod));
    return ack();
  });
  on<GetServoConfiguration>(table, [](CommandContext& c, const GetServoConfiguration_Payload& p) {
    const PulseOutput* out = outputAt(c, p.servoChannel);
    if (out == nullptr) return nack(NackCode::kBadChannel);
    // The callback runs on the answer's payload and reads the stored period, so the client gets
    // back what the last servo or PWM configuration set.
    return respond<GetServoConfiguration_RSP>(
        [&](GetServoConfiguration_RSP_Payload& r) { r.framePeriod = out->framePeriodUs; });
  });
  on<SetServoPulseWidth>(table, [](CommandContext& c, const SetServoPulseWidth_Payload& p) {
    PulseOutput* out = outputAt(c, p.servoChannel);
    if (out == nullptr) return nack(NackCode::kBadChannel);
    out->pulseWidthUs = static_cast<std::uint16_t>(number(p.pulseWidth));
    return ack();
  });
  on<GetServoPulseWidth>(table, [](CommandContext& c, const GetServoPulseWidth_Payload& p) {
    const PulseOutput* out = outputAt(c, p.servoChannel);
    if (out == nullptr) return nack(NackCode::kBadChannel);
    return respond<GetServoPulseWidth_RSP>(
        [&](GetServoPulseWidth_RSP_Payload& r) { r.pulseWidth = out->pulseWidthUs; });
  });
  on<SetServoEnable>(table, [](CommandContext& c, const SetServoEnable_Payload& p) {
    PulseOutput* out = outputAt(c, p.servoChannel);
    if (out == nullptr) return nack(NackCode::kBadChannel);
    // Any nonzero byte enables the output. Period and width stay stored while it is disabled, and
    // the getters still report them.
    out->enabled = p.enable != 0;
    return ack();
  });
  on<GetServoEnable>(table, [](CommandContext& c, const GetServoEnable_Payload& p) {
    const PulseOutput* out = outputAt(c, p.servoChannel);
    if (out == nullptr) return nack(NackCode::kBadChannel);
    return respond<GetServoEnable_RSP>(
        [&](GetServoEnable_RSP_Payload& r) { r.enabled = out->enabled ? 1 : 0; });
  });
}

// Registers the PWM handlers on the same PulseOutput objects as the servo ones. A width set with
// SetPWMPulseWidth on channel 2 is therefore also what GetServoPulseWidth reports for channel 2,
// and either family can enable or disable the output.
void addPwmMessages(CommandTable& table) {
  on<SetPWMConfiguration>(table, [](CommandContext& c, const SetPWMConfiguration_Payload& p) {
    PulseOutput* out = outputAt(c, p.pwmChannel);
    if (out == nullptr) return nack(NackCode::kBadChannel);
    out->framePeriodUs = static_cast<std::uint16_t>(number(p.framePeriod));
    return ack();
  });
  on<GetPWMConfiguration>(table, [](CommandContext& c, const GetPWMConfiguration_Payload& p) {
    const PulseOutput* out = outputAt(c, p.pwmChannel);
    if (out == nullptr) return nack(NackCode::kBadChannel);
    return respond<GetPWMConfiguration_RSP>(
        [&](GetPWMConfiguration_RSP_Payload& r) { r.framePeriod = out->framePeriodUs; });
  });
  on<SetPWMPulseWidth>(table, [](CommandContext& c, const SetPWMPulseWidth_Payload& p) {
    PulseOutput* out = outputAt(c, p.pwmChannel);
    if (out == nullptr) return nack(NackCode::kBadChannel);
    // All 16 bits are stored here; only the PWM getter shortens the width, and GetServoPulseWidth
    // returns it whole.
    out->pulseWidthUs = static_cast<std::uint16_t>(number(p.pulseWidth));
    return ack();
  });
  // The answer has one byte for the pulse width: it carries the low 8 bits.
  on<GetPWNPulseWidth>(table, [](CommandContext& c, const GetPWNPulseWidth_Payload& p) {
    const PulseOutput* out = outputAt(c, p.pwmChannel);
    if (out == nullptr) return nack(NackCode::kBadChannel);
    // A stored width of 1500 (0x5DC) is answered as 220 (0xDC).
    return respond<GetPWNPulseWidth_RSP>(
        [&](GetPWNPulseWidth_RSP_Payload& r) { r.pulseWidth = out->pulseWidthUs & 0xFF; });
  });
  on<SetPWMEnable>(table, [](CommandContext& c, const SetPWMEnable_Payload& p) {
    PulseOutput* out = outputAt(c, p.pwmChannel);
    if (out == nullptr) return nack(NackCode::kBadChannel);
    out->enabled = p.enable != 0;
    return ack();
  });
  on<GetPWMEnable>(table, [](CommandContext& c, const GetPWMEnable_Payload& p) {
    const PulseOutput* out = outputAt(c, p.pwmChannel);
    if (out == nullptr) return nack(NackCode::kBadChannel);
    return respond<GetPWMEnable_RSP>(
        [&](GetPWMEnable_RSP_Payload& r) { r.enabled = out->enabled ? 1 : 0; });
  });
}

}  // namespace

// Both families go into the one table, each under its own message types.
void addServoCommands(CommandTable& table) {
  addServoMessages(table);
  addPwmMessages(table);
}

}  // namespace nuv::sim
