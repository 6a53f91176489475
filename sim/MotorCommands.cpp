// Motor channel commands.

#include <array>
#include <string>
#include <string_view>

#include "sim/CommandHelpers.h"

namespace nuv::sim {
namespace {

// Gives the hub's own motor, so setters change it in place. Numbers from kMotorCount upwards give
// null, which the handlers turn into kBadChannel before they look at other fields.
MotorChannel* motorAt(CommandContext& c, const NUVBytes& channel) {
  const std::size_t n = number(channel);
  return n < kMotorCount ? &c.hub.motors[n] : nullptr;
}

// The setters only store values. Movement follows when MotorChannel::advance() next runs, so an
// ACK does not mean that the motor has already reacted.
void addModeCommands(CommandTable& table) {
  on<SetMotorChannelMode>(table, [](CommandContext& c, const SetMotorChannelMode_Payload& p) {
    MotorChannel* motor = motorAt(c, p.motorChannel);
    if (motor == nullptr) return nack(NackCode::kBadChannel);
    // Compared as the full number, before the cast: 256 would narrow to 0 and pass as constant
    // power.
    if (number(p.motorMode) > MotorChannel::kLastMode) return nack(NackCode::kBadValue);
    // Changing the mode leaves power, target velocity and target position as they are, so the
    // motor follows whatever set point the new mode finds stored.
    motor->mode = static_cast<std::uint8_t>(number(p.motorMode));
    motor->floatAtZero = p.floatAtZero != 0;
    return ack();
  });
  on<GetMotorChannelMode>(table, [](CommandContext& c, const GetMotorChannelMode_Payload& p) {
    const MotorChannel* motor = motorAt(c, p.motorChannel);
    if (motor == nullptr) return nack(NackCode::kBadChannel);
    return respond<GetMotorChannelMode_RSP>([&](GetMotorChannelMode_RSP_Payload& r) {
      r.motorChannelMode = motor->mode;
      r.floatAtZero = motor->floatAtZero ? 1 : 0;
    });
  });
  on<SetMotorChannelEnable>(table, [](CommandContext& c, const SetMotorChannelEnable_Payload& p) {
    MotorChannel* motor = motorAt(c, p.motorChannel);
    if (motor == nullptr) return nack(NackCode::kBadChannel);
    // Disabling keeps the mode, set points and encoder count, so enabling again carries on with
    // the same settings.
    motor->enabled = p.enabled != 0;
    return ack();
  });
  on<GetMotorChannelEnable>(table, [](CommandContext& c, const GetMotorChannelEnable_Payload& p) {
    const MotorChannel* motor = motorAt(c, p.motorChannel);
    if (motor == nullptr) return nack(NackCode::kBadChannel);
    return respond<GetMotorChannelEnable_RSP>(
        [&](GetMotorChannelEnable_RSP_Payload& r) { r.enabled = motor->enabled ? 1 : 0; });
  });
  on<SetMotorChannelCurrentAlertLevel>(
      table, [](CommandContext& c, const SetMotorChannelCurrentAlertLevel_Payload& p) {
        MotorChannel* motor = motorAt(c, p.motorChannel);
        if (motor == nullptr) return nack(NackCode::kBadChannel);
        // A level of 0 turns the alert off. overCurrent() compares with a strict greater-than, so
        // at a level of 2000 a current of 2000 mA raises nothing and 2001 does.
        motor->currentAlertLevel = static_cast<std::uint16_t>(number(p.currentLimit));
        return ack();
      });
  on<GetMotorChannelCurrentAlertLevel>(
      table, [](CommandContext& c, const GetMotorChannelCurrentAlertLevel_Payload& p) {
        const MotorChannel* motor = motorAt(c, p.motorChannel);
        if (motor == nullptr) return nack(NackCode::kBadChannel);
        return respond<GetMotorChannelCurrentAlertLevel_RSP>(
            [&](GetMotorChannelCurrentAlertLevel_RSP_Payload& r) {
              r.currentLimit = motor->currentAlertLevel;
            });
      });
}

// Set points are stored whichever mode is active and whether or not the motor is enabled, so a
// client may send them before or after the mode. Target velocity matters in constant velocity
// only; the other modes take their speed from power.
void addSetPointCommands(CommandTable& table) {
  on<SetMotorConstantPower>(table, [](CommandContext& c, const SetMotorConstantPower_Payload& p) {
    MotorChannel* motor = motorAt(c, p.motorChannel);
    if (motor == nullptr) return nack(NackCode::kBadChannel);
    // The sign gives the direction in constant power. A power of 16384 out of 32767 makes about
    // 1400 counts per second. In run-to-position only the size counts, as the speed limit.
    motor->power = signedValue<std::int16_t>(p.powerLevel);
    return ack();
  });
  on<GetMotorConstantPower>(table, [](CommandContext& c, const GetMotorConstantPower_Payload& p) {
    const MotorChannel* motor = motorAt(c, p.motorChannel);
    if (motor == nullptr) return nack(NackCode::kBadChannel);
    return respond<GetMotorConstantPower_RSP>(
        [&](GetMotorConstantPower_RSP_Payload& r) { r.powerLevel = motor->power; });
  });
  on<SetMotorTargetVelocity>(table, [](CommandContext& c, const SetMotorTargetVelocity_Payload& p) {
    MotorChannel* motor = motorAt(c, p.motorChannel);
    if (motor == nullptr) return nack(NackCode::kBadChannel);
    // Stored without a limit, so the query returns what was sent. The clamp comes later in
    // commandedVelocity(): a target of 5000 reads back as 5000, but the motor turns at 2800.
    motor->targetVelocity = signedValue<std::int16_t>(p.velocity);
    return ack();
  });
  on<GetMotorTargetVelocity>(table, [](CommandContext& c, const GetMotorTargetVelocity_Payload& p) {
    const MotorChannel* motor = motorAt(c, p.motorChannel);
    if (motor == nullptr) return nack(NackCode::kBadChannel);
    return respond<GetMotorTargetVelocity_RSP>(
        [&](GetMotorTargetVelocity_RSP_Payload& r) { r.velocity = motor->targetVelocity; });
  });
  on<SetMotorTargetPosition>(table, [](CommandContext& c, const SetMotorTargetPosition_Payload& p) {
    MotorChannel* motor = motorAt(c, p.motorChannel);
    if (motor == nullptr) return nack(NackCode::kBadChannel);
    motor->targetPosition = signedValue<std::int32_t>(p.position);
    // Target and tolerance arrive in one command and are replaced together, so atTarget() does not
    // judge a new target by an old tolerance.
    motor->targetTolerance = static_cast<std::uint16_t>(number(p.atTargetTolerance));
    return ack();
  });
  on<GetMotorTargetPosition>(table, [](CommandContext& c, const GetMotorTargetPosition_Payload& p) {
    const MotorChannel* motor = motorAt(c, p.motorChannel);
    if (motor == nullptr) return nack(NackCode::kBadChannel);
    return respond<GetMotorTargetPosition_RSP>([&](GetMotorTargetPosition_RSP_Payload& r) {
      r.targetPosition = motor->targetPosition;
      r.atTargetTolerance = motor->targetTolerance;
    });
  });
  on<GetMotorAtTarget>(table, [](CommandContext& c, const GetMotorAtTarget_Payload& p) {
    const MotorChannel* motor = motorAt(c, p.motorChannel);
    if (motor == nullptr) return nack(NackCode::kBadChannel);
    // Compares position and target in whatever mode the motor is, even when disabled. The limits
    // are included: target 1000 with tolerance 5 holds from 995 to 1005. A fresh channel, with all
    // three values at 0, counts as at target.
    return respond<GetMotorAtTarget_RSP>(
        [&](GetMotorAtTarget_RSP_Payload& r) { r.atTarget = motor->atTarget() ? 1 : 0; });
  });
}

void addEncoderCommands(CommandTable& table) {
  on<ResetMotorEncoder>(table, [](CommandContext& c, const ResetMotorEncoder_Payload& p) {
    MotorChannel* motor = motorAt(c, p.motorChannel);
    if (motor == nullptr) return nack(NackCode::kBadChannel);
    // Only the count goes back to 0; the target stays. A motor that stands at its target of 1000
    // in run-to-position will therefore travel another 1000 counts after a reset.
    motor->resetEncoder();
    return ack();
  });
  on<GetMotorEncoderPosition>(
      table, [](CommandContext& c, const GetMotorEncoderPosition_Payload& p) {
        const MotorChannel* motor = motorAt(c, p.motorChannel);
        if (motor == nullptr) return nack(NackCode::kBadChannel);
        // The count is the one left by the last advance(), rounded to a whole number and wrapped
        // to 32 bits.
        return respond<GetMotorEncoderPosition_RSP>(
            [&](GetMotorEncoderPosition_RSP_Payload& r) { r.currentPosition = motor->encoder(); });
      });
}

// The loops of the bulk PID answer, by field-name prefix.
constexpr std::array<std::pair<std::string_view, std::uint8_t>, 3> kLoops{{
    {"motorCur", MotorChannel::kConstantCurrent},
    {"motorVel", MotorChannel::kConstantVelocity},
    {"motorPos", MotorChannel::kPositionTarget},
}};

// Each motor keeps one set of coefficients per loop. They do not affect how the simulated motor
// moves, as advance() does not read them; p shows up in the terms of GetBulkPIDData, while i and d
// are just stored and returned.
void addPidCommands(CommandTable& table) {
  on<SetMotorPIDCoefficients>(
      table, [](CommandContext& c, const SetMotorPIDCoefficients_Payload& p) {
        MotorChannel* motor = motorAt(c, p.motorChannel);
        if (motor == nullptr) return nack(NackCode::kBadChannel);
        const std::size_t loop = number(p.mode);
        // Has to come before pid(), which indexes with loop - 1 and does no check of its own. Mode
        // 0, constant power, is a valid motor mode but has no loop, so it is refused here.
        if (!MotorChannel::isLoop(static_cast<std::uint8_t>(loop)))
          return nack(NackCode::kBadValue);
        // pid() returns a reference, so the assignment lands in the motor. All three coefficients
        // are replaced at once, in the order p, i, d.
        motor->pid(static_cast<std::uint8_t>(loop)) = {signedValue<std::int32_t>(p.p),
                                                       signedValue<std::int32_t>(p.i),
                                                       signedValue<std::int32_t>(p.d)};
        return ack();
      });
  on<GetMotorPIDCoefficients>(
      table, [](CommandContext& c, const GetMotorPIDCoefficients_Payload& p) {
        const MotorChannel* motor = motorAt(c, p.motorChannel);
        if (motor == nullptr) return nack(NackCode::kBadChannel);
        const std::size_t loop = number(p.mode);
        if (!MotorChannel::isLoop(static_cast<std::uint8_t>(loop)))
          return nack(NackCode::kBadValue);
        const MotorChannel::Pid pid = motor->pid(static_cast<std::uint8_t>(loop));
        return respond<GetMotorPIDCoefficients_RSP>([&](GetMotorPIDCoefficients_RSP_Payload& r) {
          r.p = pid.p;
          r.i = pid.i;
          r.d = pid.d;
        });
      });
  on<GetBulkPIDData>(table, [](CommandContext& c, const GetBulkPIDData_Payload& p) {
    const MotorChannel* motor = motorAt(c, p.motorChannel);
    if (motor == nullptr) return nack(NackCode::kBadChannel);
    return respond<GetBulkPIDData_RSP>([&](GetBulkPIDData_RSP_Payload& r) {
      // Field names are put together at run time, such as "motorCur" + "Pterm"; three prefixes
      // with six endings make 18 fields. The compiler cannot check these names, so renaming a
      // payload field means changing the text here or in kLoops as well.
      for (const auto& [prefix, loop] : kLoops) {
        // Computed once per loop, so that the six fields fit together. For a stalled motor with
        // target velocity 1000 and a p of 131072, which is 2.0, the velocity loop gives command
        // 1000, error 1000, and 2000 for both the P term and the output.
        const MotorChannel::LoopTerms terms = motor->loopTerms(loop, c.now);
        // A std::string is needed because a string_view cannot be joined to a literal with +.
        const std::string name(prefix);
        setField(r, name + "Pterm", terms.p);
        setField(r, name + "Iterm", terms.i);
        setField(r, name + "Dterm", terms.d);
        setField(r, name + "Output", terms.output);
        setField(r, name + "Cmd", terms.command);
        setField(r, name + "Error", terms.error);
      }
      r.monotonicTime = monotonicMilliseconds(c.now);
    });
  });
}

}  // namespace

// Registers all motor handlers; the groups do not depend on each other, only on the table.
void addMotorCommands(CommandTable& table) {
  addModeCommands(table);
  addSetPointCommands(table);
  addEncoderCommands(table);
  addPidCommands(table);
}

}  // namespace nuv::sim
