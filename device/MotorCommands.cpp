// The hub's motor commands: each builds one message and runs one exchange.

#include "device/NUVMotor.h"
#include "protocol/NUVmessages.h"
#include "protocol/SignedField.h"

namespace nuv {
namespace {

// Keeps the low eight bits of the decoded field; a value of 0x0105 would come out as 0x05. Use it
// only for fields that are one byte wide.
std::uint8_t byteOf(const NUVBytes& field) { return static_cast<std::uint8_t>(field.toUnsigned()); }
// Keeps the low sixteen bits and applies no sign, so a field holding 0xFFFF gives 65535.
std::uint16_t wordOf(const NUVBytes& field) {
  return static_cast<std::uint16_t>(field.toUnsigned());
}

}  // namespace

// The three settings travel in one message, so a caller that wants to change only floatAtZero must
// pass the current mode as well. The result of the exchange is dropped; getMotorChannelMode reads
// back what the hub holds.
void setMotorChannelMode(NUVcomm& commObj, std::uint8_t destination, std::uint8_t motorChannel,
                         std::uint8_t motorMode, std::uint8_t floatAtZero) {
  SetMotorChannelMode message;
  message.payload.motorChannel = motorChannel;
  message.payload.motorMode = motorMode;
  message.payload.floatAtZero = floatAtZero;
  commObj.sendAndReceive(message, destination);
}

// The first element is the mode and the second is floatAtZero. Both are bytes, so swapping them in
// a structured binding still compiles.
std::pair<std::uint8_t, std::uint8_t> getMotorChannelMode(NUVcomm& commObj,
                                                          std::uint8_t destination,
                                                          std::uint8_t motorChannel) {
  GetMotorChannelMode message;
  message.payload.motorChannel = motorChannel;
  // ask hands the lambda the answer only as the named response type, so the fields are decoded
  // from a matching message.
  return commObj.ask<GetMotorChannelMode_RSP>(message, destination, [](const auto& answer) {
    return std::pair(byteOf(answer.motorChannelMode), byteOf(answer.floatAtZero));
  });
}

// The byte is passed on as given, with no check that it is 0 or 1, and nothing is returned about
// the outcome.
void setMotorChannelEnable(NUVcomm& commObj, std::uint8_t destination, std::uint8_t motorChannel,
                           std::uint8_t enabled) {
  SetMotorChannelEnable message;
  message.payload.motorChannel = motorChannel;
  message.payload.enabled = enabled;
  commObj.sendAndReceive(message, destination);
}

// Returns the hub's own byte rather than a bool, so compare it with zero instead of relying on a
// particular non-zero value.
std::uint8_t getMotorChannelEnable(NUVcomm& commObj, std::uint8_t destination,
                                   std::uint8_t motorChannel) {
  GetMotorChannelEnable message;
  message.payload.motorChannel = motorChannel;
  return commObj.ask<GetMotorChannelEnable_RSP>(
      message, destination, [](const auto& answer) { return byteOf(answer.enabled); });
}

// The limit goes into the message without scaling or a range check here. It is a double, but the
// getter returns a whole number, so a fraction cannot be read back.
void setMotorChannelCurrentAlertLevel(NUVcomm& commObj, std::uint8_t destination,
                                      std::uint8_t motorChannel, double currentLimit) {
  SetMotorChannelCurrentAlertLevel message;
  message.payload.motorChannel = motorChannel;
  message.payload.currentLimit = currentLimit;
  commObj.sendAndReceive(message, destination);
}

std::uint16_t getMotorChannelCurrentAlertLevel(NUVcomm& commObj, std::uint8_t destination,
                                               std::uint8_t motorChannel) {
  GetMotorChannelCurrentAlertLevel message;
  message.payload.motorChannel = motorChannel;
  return commObj.ask<GetMotorChannelCurrentAlertLevel_RSP>(
      message, destination, [](const auto& answer) { return wordOf(answer.currentLimit); });
}

// Changes the position that getMotorEncoderPosition reports afterwards, so a caller that keeps
// older positions must not compare them with later ones.
void resetMotorEncoder(NUVcomm& commObj, std::uint8_t destination, std::uint8_t motorChannel) {
  ResetMotorEncoder message;
  message.payload.motorChannel = motorChannel;
  commObj.sendAndReceive(message, destination);
}

// The level is handed over unscaled, unlike the PID coefficients, and is not limited here; the
// caller keeps it within the field's range.
void setMotorConstantPower(NUVcomm& commObj, std::uint8_t destination, std::uint8_t motorChannel,
                           double powerLevel) {
  SetMotorConstantPower message;
  message.payload.motorChannel = motorChannel;
  message.payload.powerLevel = powerLevel;
  commObj.sendAndReceive(message, destination);
}

// Goes through wordOf, so the result is never negative, even where the field's top bit is set:
// 0xFF38 is returned as 65336.
std::uint16_t getMotorConstantPower(NUVcomm& commObj, std::uint8_t destination,
                                    std::uint8_t motorChannel) {
  GetMotorConstantPower message;
  message.payload.motorChannel = motorChannel;
  return commObj.ask<GetMotorConstantPower_RSP>(
      message, destination, [](const auto& answer) { return wordOf(answer.powerLevel); });
}

// Only the target is sent; the channel's mode and enable state have their own commands and are not
// touched here.
void setMotorTargetVelocity(NUVcomm& commObj, std::uint8_t destination, std::uint8_t motorChannel,
                            double velocity) {
  SetMotorTargetVelocity message;
  message.payload.motorChannel = motorChannel;
  message.payload.velocity = velocity;
  commObj.sendAndReceive(message, destination);
}

std::uint16_t getMotorTargetVelocity(NUVcomm& commObj, std::uint8_t destination,
                                     std::uint8_t motorChannel) {
  GetMotorTargetVelocity message;
  message.payload.motorChannel = motorChannel;
  return commObj.ask<GetMotorTargetVelocity_RSP>(
      message, destination, [](const auto& answer) { return wordOf(answer.velocity); });
}

// Position and tolerance are neighbouring doubles, so exchanged arguments compile without a
// warning and send a wrong target.
void setMotorTargetPosition(NUVcomm& commObj, std::uint8_t destination, std::uint8_t motorChannel,
                            double position, double atTargetTolerance) {
  SetMotorTargetPosition message;
  message.payload.motorChannel = motorChannel;
  message.payload.position = position;
  message.payload.atTargetTolerance = atTargetTolerance;
  commObj.sendAndReceive(message, destination);
}

// Returns the target position first, then the tolerance. The position is unsigned here while
// getMotorEncoderPosition is signed; comparing them directly turns the signed one into unsigned,
// so -1 becomes 4294967295.
std::pair<std::uint32_t, std::uint16_t> getMotorTargetPosition(NUVcomm& commObj,
                                                               std::uint8_t destination,
                                                               std::uint8_t motorChannel) {
  GetMotorTargetPosition message;
  message.payload.motorChannel = motorChannel;
  return commObj.ask<GetMotorTargetPosition_RSP>(message, destination, [](const auto& answer) {
    return std::pair(static_cast<std::uint32_t>(answer.targetPosition.toUnsigned()),
                     wordOf(answer.atTargetTolerance));
  });
}

// One exchange gives one momentary answer. Nothing waits here, so a caller that needs the motor to
// arrive has to ask repeatedly.
std::uint8_t getMotorAtTarget(NUVcomm& commObj, std::uint8_t destination,
                              std::uint8_t motorChannel) {
  GetMotorAtTarget message;
  message.payload.motorChannel = motorChannel;
  return commObj.ask<GetMotorAtTarget_RSP>(
      message, destination, [](const auto& answer) { return byteOf(answer.atTarget); });
}

// The position can lie below zero, so the field goes through signedValue instead of a plain
// unsigned cast.
std::int32_t getMotorEncoderPosition(NUVcomm& commObj, std::uint8_t destination,
                                     std::uint8_t motorChannel) {
  GetMotorEncoderPosition message;
  message.payload.motorChannel = motorChannel;
  return commObj.ask<GetMotorEncoderPosition_RSP>(message, destination, [](const auto& answer) {
    return signedValue<std::int32_t>(answer.currentPosition);
  });
}

// Coefficients are sent as fixed-point numbers, multiplied by Q16: 0.5 is sent as half of Q16.
// Because of the truncation, a magnitude below 1/Q16 becomes 0. The mode selects which set of
// coefficients is replaced, and the other modes are not addressed.
void setMotorPIDCoefficients(NUVcomm& commObj, std::uint8_t destination, std::uint8_t motorChannel,
                             std::uint8_t mode, double p, double i, double d) {
  SetMotorPIDCoefficients message;
  message.payload.motorChannel = motorChannel;
  message.payload.mode = mode;
  // The fields truncate the scaled values toward zero when they are encoded.
  message.payload.p = p * Q16;
  message.payload.i = i * Q16;
  message.payload.d = d * Q16;
  commObj.sendAndReceive(message, destination);
}

// Undoes the scaling of setMotorPIDCoefficients. A value read back can be closer to zero than the
// one set, by less than 1/Q16, because encoding cut off the rest.
PIDCoefficients getMotorPIDCoefficients(NUVcomm& commObj, std::uint8_t destination,
                                        std::uint8_t motorChannel, std::uint8_t mode) {
  GetMotorPIDCoefficients message;
  message.payload.motorChannel = motorChannel;
  message.payload.mode = mode;
  return commObj.ask<GetMotorPIDCoefficients_RSP>(message, destination, [](const auto& answer) {
    const auto fromQ16 = [](const NUVBytes& field) {
      // The cast comes before the division so that the fraction survives; a field of half Q16
      // gives 0.5.
      return static_cast<double>(field.toUnsigned()) / Q16;
    };
    return PIDCoefficients{fromQ16(answer.p), fromQ16(answer.i), fromQ16(answer.d)};
  });
}

// Hands back the whole exchange result instead of decoded values, so the caller takes the fields
// out of the response itself.
ExchangeResult getBulkPIDData(NUVcomm& commObj, std::uint8_t destination,
                              std::uint8_t motorChannel) {
  GetBulkPIDData message;
  message.payload.motorChannel = motorChannel;
  auto result = commObj.sendAndReceive(message, destination);
  // Called only for its check that the answer is a GetBulkPIDData_RSP, so it must stay ahead of
  // the return. The description of the request is built on every call, even when the answer fits.
  result.expect<GetBulkPIDData_RSP>(describeRequest(message, destination));
  return result;
}

// This and the next two setters differ only in the fixed mode. Each must name the same mode as its
// getter, or a value written would be read from another set.
void setCurrentPIDCoefficients(NUVcomm& commObj, std::uint8_t destination,
                               std::uint8_t motorChannel, double p, double i, double d) {
  setMotorPIDCoefficients(commObj, destination, motorChannel, MODE_CONSTANT_CURRENT, p, i, d);
}

void setVelocityPIDCoefficients(NUVcomm& commObj, std::uint8_t destination,
                                std::uint8_t motorChannel, double p, double i, double d) {
  setMotorPIDCoefficients(commObj, destination, motorChannel, MODE_CONSTANT_VELOCITY, p, i, d);
}

void setPositionPIDCoefficients(NUVcomm& commObj, std::uint8_t destination,
                                std::uint8_t motorChannel, double p, double i, double d) {
  setMotorPIDCoefficients(commObj, destination, motorChannel, MODE_POSITION_TARGET, p, i, d);
}

// The getters for current, velocity and position share the decoding in getMotorPIDCoefficients, so
// a change to the scaling belongs there and in the matching setter.
PIDCoefficients getCurrentPIDCoefficients(NUVcomm& commObj, std::uint8_t destination,
                                          std::uint8_t motorChannel) {
  return getMotorPIDCoefficients(commObj, destination, motorChannel, MODE_CONSTANT_CURRENT);
}

PIDCoefficients getVelocityPIDCoefficients(NUVcomm& commObj, std::uint8_t destination,
                                           std::uint8_t motorChannel) {
  return getMotorPIDCoefficients(commObj, destination, motorChannel, MODE_CONSTANT_VELOCITY);
}

PIDCoefficients getPositionPIDCoefficients(NUVcomm& commObj, std::uint8_t destination,
                                           std::uint8_t motorChannel) {
  return getMotorPIDCoefficients(commObj, destination, motorChannel, MODE_POSITION_TARGET);
}

}  // namespace nuv
