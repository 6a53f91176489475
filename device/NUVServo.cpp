/*
 * Sends servo commands in two layers. The free functions fill in a message for a given hub and
 * channel and run one exchange; Servo remembers hub and channel and calls them. Setters at the
 * lower layer hand back the exchange result, which Servo drops, while getters go through
 * NUVcomm::ask and take one field out of the typed answer. Changing a Servo's destination or
 * channel touches only the object, not the hub.
 */
#include "device/NUVServo.h"

#include "protocol/NUVmessages.h"

namespace nuv {

// The period is not range-checked here. The field drops fractions, so 20000.7 travels as 20000,
// and with 16 bits it holds at most 65535 microseconds. The result is returned unexamined, leaving
// the caller to judge it.
ExchangeResult setServoConfiguration(NUVcomm& commObj, std::uint8_t destination,
                                     std::uint8_t servoChannel, double framePeriod) {
  SetServoConfiguration message;
  message.payload.servoChannel = servoChannel;
  message.payload.framePeriod = framePeriod;
  return commObj.sendAndReceive(message, destination);
}

std::uint16_t getServoConfiguration(NUVcomm& commObj, std::uint8_t destination,
                                    std::uint8_t servoChannel) {
  GetServoConfiguration message;
  message.payload.servoChannel = servoChannel;
  // The lambda's answer type follows from the response named in ask's template argument. It sees
  // only that response, since ask throws LinkError for anything else.
  return commObj.ask<GetServoConfiguration_RSP>(message, destination, [](const auto& answer) {
    return static_cast<std::uint16_t>(answer.framePeriod.toUnsigned());
  });
}

// Sets the width alone; whether the output is on is a separate command, setServoEnable.
ExchangeResult setServoPulseWidth(NUVcomm& commObj, std::uint8_t destination,
                                  std::uint8_t servoChannel, double pulseWidth) {
  SetServoPulseWidth message;
  message.payload.servoChannel = servoChannel;
  message.payload.pulseWidth = pulseWidth;
  return commObj.sendAndReceive(message, destination);
}

std::uint16_t getServoPulseWidth(NUVcomm& commObj, std::uint8_t destination,
                                 std::uint8_t servoChannel) {
  GetServoPulseWidth message;
  message.payload.servoChannel = servoChannel;
  return commObj.ask<GetServoPulseWidth_RSP>(message, destination, [](const auto& answer) {
    return static_cast<std::uint16_t>(answer.pulseWidth.toUnsigned());
  });
}

// The enable byte is passed on as given, so callers must keep to 1 or 0.
ExchangeResult setServoEnable(NUVcomm& commObj, std::uint8_t destination, std::uint8_t servoChannel,
                              std::uint8_t enable) {
  SetServoEnable message;
  message.payload.servoChannel = servoChannel;
  message.payload.enable = enable;
  return commObj.sendAndReceive(message, destination);
}

std::uint8_t getServoEnable(NUVcomm& commObj, std::uint8_t destination, std::uint8_t servoChannel) {
  GetServoEnable message;
  message.payload.servoChannel = servoChannel;
  return commObj.ask<GetServoEnable_RSP>(message, destination, [](const auto& answer) {
    return static_cast<std::uint8_t>(answer.enabled.toUnsigned());
  });
}

Servo::Servo(NUVcomm& commObj, std::uint8_t channel, std::uint8_t destinationModule)
    : commObj_(&commObj), destinationModule_(destinationModule), channel_(channel) {}

// Nothing is sent. Module::setAddress calls this once the hub has acknowledged its new address;
// later commands then go there.
void Servo::setDestination(std::uint8_t destinationModule) {
  destinationModule_ = destinationModule;
}
std::uint8_t Servo::getDestination() const { return destinationModule_; }
// Only later commands use the new channel. The output left behind gets no message, so it keeps its
// period, pulse width and enable state.
void Servo::setChannel(std::uint8_t channel) { channel_ = channel; }
std::uint8_t Servo::getChannel() const { return channel_; }

// The exchange result is dropped here; code that must know whether the hub took the value calls
// setServoConfiguration itself.
void Servo::setPeriod(double period) {
  setServoConfiguration(*commObj_, destinationModule_, channel_, period);
}
std::uint16_t Servo::getPeriod() {
  return getServoConfiguration(*commObj_, destinationModule_, channel_);
}
void Servo::setPulseWidth(double pulseWidth) {
  setServoPulseWidth(*commObj_, destinationModule_, channel_, pulseWidth);
}
std::uint16_t Servo::getPulseWidth() {
  return getServoPulseWidth(*commObj_, destinationModule_, channel_);
}
void Servo::enable() { setServoEnable(*commObj_, destinationModule_, channel_, 1); }
// Module::killSwitch calls this for each servo in its list.
void Servo::disable() { setServoEnable(*commObj_, destinationModule_, channel_, 0); }
std::uint8_t Servo::isEnabled() { return getServoEnable(*commObj_, destinationModule_, channel_); }
// 20000 microseconds make 50 frames a second. Unlike Motor::init this does not enable the output,
// so Module::init_periphs can call it at start-up.
void Servo::init() { setPeriod(kDefaultFramePeriod_us); }

}  // namespace nuv
