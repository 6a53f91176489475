/*
 * Turns calls on one motor into hub commands for the stored hub address and channel, usually one
 * exchange per call. Two readings take another way: the measured velocity is picked out of the
 * hub's bulk input data, and the current is read through an ADC pin object with its own address
 * and channel. Target current and current limit share one value on the hub. Setters return
 * nothing, so a failed exchange does not show at the call.
 */
#include "device/NUVMotor.h"

#include "protocol/NUVmessages.h"
#include "protocol/SignedField.h"

namespace nuv {

// Motor 2 reads its current on ADC channel CURRENT_OFFSET + 2. The sum is an int in C++, hence the
// cast back to a byte.
Motor::Motor(NUVcomm& commObj, std::uint8_t channel, std::uint8_t destinationModule)
    : channel_(channel),
      destinationModule_(destinationModule),
      commObj_(&commObj),
      motorCurrent_(commObj, static_cast<std::uint8_t>(CURRENT_OFFSET + channel),
                    destinationModule) {}

// The ADC pin holds its own copy of the address; without the second assignment the current would
// still be read from the old hub.
void Motor::setDestination(std::uint8_t destinationModule) {
  destinationModule_ = destinationModule;
  motorCurrent_.setDestination(destinationModule);
}
std::uint8_t Motor::getDestination() const { return destinationModule_; }
void Motor::setChannel(std::uint8_t channel) { channel_ = channel; }
std::uint8_t Motor::getChannel() const { return channel_; }

void Motor::setMode(std::uint8_t mode, std::uint8_t zeroFloat) {
  setMotorChannelMode(*commObj_, destinationModule_, channel_, mode, zeroFloat);
}
std::pair<std::uint8_t, std::uint8_t> Motor::getMode() {
  return getMotorChannelMode(*commObj_, destinationModule_, channel_);
}
void Motor::enable() { setMotorChannelEnable(*commObj_, destinationModule_, channel_, 1); }
void Motor::disable() { setMotorChannelEnable(*commObj_, destinationModule_, channel_, 0); }
std::uint8_t Motor::isEnabled() {
  return getMotorChannelEnable(*commObj_, destinationModule_, channel_);
}
void Motor::setCurrentLimit(double limit) {
  setMotorChannelCurrentAlertLevel(*commObj_, destinationModule_, channel_, limit);
}
std::uint16_t Motor::getCurrentLimit() {
  return getMotorChannelCurrentAlertLevel(*commObj_, destinationModule_, channel_);
}
void Motor::resetEncoder() { resetMotorEncoder(*commObj_, destinationModule_, channel_); }
void Motor::setPower(double powerLevel) {
  setMotorConstantPower(*commObj_, destinationModule_, channel_, powerLevel);
}
// A negative level comes back as its 16-bit two's complement: after setPower(-1000) this gives
// 64536.
std::uint16_t Motor::getPower() {
  return getMotorConstantPower(*commObj_, destinationModule_, channel_);
}
// Target and limit are the same field on the hub, so setting either one overwrites the other, and
// both getters read the same number.
void Motor::setTargetCurrent(double current) { setCurrentLimit(current); }
std::uint16_t Motor::getTargetCurrent() { return getCurrentLimit(); }
void Motor::setTargetVelocity(double velocity) {
  setMotorTargetVelocity(*commObj_, destinationModule_, channel_, velocity);
}
// Unsigned, unlike getVelocity: a target of -500 reads back as 65036, while a measured -500 comes
// back as -500.
std::uint16_t Motor::getTargetVelocity() {
  return getMotorTargetVelocity(*commObj_, destinationModule_, channel_);
}
void Motor::setTargetPosition(double position, double tolerance) {
  setMotorTargetPosition(*commObj_, destinationModule_, channel_, position, tolerance);
}
std::pair<std::uint32_t, std::uint16_t> Motor::getTargetPosition() {
  return getMotorTargetPosition(*commObj_, destinationModule_, channel_);
}
std::uint8_t Motor::isAtTarget() {
  return getMotorAtTarget(*commObj_, destinationModule_, channel_);
}
std::int32_t Motor::getPosition() {
  return getMotorEncoderPosition(*commObj_, destinationModule_, channel_);
}
// The position is the encoder count, so resetting one resets the other.
void Motor::resetPosition() { resetEncoder(); }

std::int16_t Motor::getVelocity() {
  GetBulkInputData message;
  return commObj_->ask<GetBulkInputData_RSP>(
      message, destinationModule_, [this](const GetBulkInputData_RSP_Payload& answer) {
        // The answer carries the data of all motors, and the wanted field is found by its
        // position: motor 2's velocity is member 6 + 2 = 8. This relies on the velocities standing
        // next to each other in channel order, so a change to the order of the payload's members
        // must be matched in VELOCITY_OFFSET.
        const NUVBytes& velocity = *answer.getOrderedMembers().at(VELOCITY_OFFSET + channel_);
        return signedValue<std::int16_t>(velocity);
      });
}

std::uint16_t Motor::getCurrent() { return motorCurrent_.getADC(0); }

// Coefficients travel scaled by Q16: 1.5 goes out as 98304 and reads back as 1.5, and anything
// finer than 1/65536 is lost.
void Motor::setCurrentPID(double p, double i, double d) {
  setCurrentPIDCoefficients(*commObj_, destinationModule_, channel_, p, i, d);
}
PIDCoefficients Motor::getCurrentPID() {
  return getCurrentPIDCoefficients(*commObj_, destinationModule_, channel_);
}
void Motor::setVelocityPID(double p, double i, double d) {
  setVelocityPIDCoefficients(*commObj_, destinationModule_, channel_, p, i, d);
}
PIDCoefficients Motor::getVelocityPID() {
  return getVelocityPIDCoefficients(*commObj_, destinationModule_, channel_);
}
void Motor::setPositionPID(double p, double i, double d) {
  setPositionPIDCoefficients(*commObj_, destinationModule_, channel_, p, i, d);
}
PIDCoefficients Motor::getPositionPID() {
  return getPositionPIDCoefficients(*commObj_, destinationModule_, channel_);
}
ExchangeResult Motor::getBulkPIDData() {
  // The nuv:: is needed: inside the class the plain name finds this member, which takes no
  // arguments, and the call would not compile.
  return nuv::getBulkPIDData(*commObj_, destinationModule_, channel_);
}

// Mode and zero power go out before enable, so the output is switched on with no power requested.
void Motor::init() {
  setMode(MODE_CONSTANT_POWER, FLOAT_AT_ZERO);
  setPower(0);
  enable();
}

}  // namespace nuv
