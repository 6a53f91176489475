/*
 * Turns digital pin operations into single exchanges with the hub: a setter fills a message and
 * sends it, a getter also decodes the typed answer to a byte. DIOPin adds no protocol of its own;
 * it stores the link, hub and pin number and passes them to the free functions, so both ways
 * behave alike.
 */
#include "device/NUVDIO.h"

#include "protocol/NUVmessages.h"

namespace nuv {

void setSingleDIOOutput(NUVcomm& commObj, std::uint8_t destination, std::uint8_t dioPin,
                        std::uint8_t value) {
  SetSingleDIOOutput message;
  message.payload.dioPin = dioPin;
  message.payload.value = value;
  commObj.sendAndReceive(message, destination);
}

// Carries a value for every pin at once, with no mask, so a caller changing one pin must supply
// the others too or use setSingleDIOOutput.
void setAllDIOOutputs(NUVcomm& commObj, std::uint8_t destination, std::uint8_t values) {
  SetAllDIOOutputs message;
  message.payload.values = values;
  commObj.sendAndReceive(message, destination);
}

void setDIODirection(NUVcomm& commObj, std::uint8_t destination, std::uint8_t dioPin,
                     std::uint8_t directionOutput) {
  SetDIODirection message;
  message.payload.dioPin = dioPin;
  message.payload.directionOutput = directionOutput;
  commObj.sendAndReceive(message, destination);
}

std::uint8_t getDIODirection(NUVcomm& commObj, std::uint8_t destination, std::uint8_t dioPin) {
  GetDIODirection message;
  message.payload.dioPin = dioPin;
  return commObj.ask<GetDIODirection_RSP>(message, destination, [](const auto& answer) {
    return static_cast<std::uint8_t>(answer.directionOutput.toUnsigned());
  });
}

std::uint8_t getSingleDIOInput(NUVcomm& commObj, std::uint8_t destination, std::uint8_t dioPin) {
  GetSingleDIOInput message;
  message.payload.dioPin = dioPin;
  return commObj.ask<GetSingleDIOInput_RSP>(message, destination, [](const auto& answer) {
    return static_cast<std::uint8_t>(answer.inputValue.toUnsigned());
  });
}

std::uint8_t getAllDIOInputs(NUVcomm& commObj, std::uint8_t destination) {
  GetAllDIOInputs message;
  return commObj.ask<GetAllDIOInputs_RSP>(message, destination, [](const auto& answer) {
    return static_cast<std::uint8_t>(answer.inputValues.toUnsigned());
  });
}

// The pin number comes before the module in the parameters but after it in the members. Both are
// bytes, so a swapped call compiles.
DIOPin::DIOPin(NUVcomm& commObj, std::uint8_t pinNumber, std::uint8_t destinationModule)
    : destinationModule_(destinationModule), pinNumber_(pinNumber), commObj_(&commObj) {}

// Affects later calls only. Nothing is sent, so the pin on the new hub keeps its own direction and
// level.
void DIOPin::setDestination(std::uint8_t destinationModule) {
  destinationModule_ = destinationModule;
}
std::uint8_t DIOPin::getDestination() const { return destinationModule_; }
void DIOPin::setPinNumber(std::uint8_t pinNumber) { pinNumber_ = pinNumber; }
std::uint8_t DIOPin::getPinNumber() const { return pinNumber_; }

void DIOPin::setOutput(std::uint8_t value) {
  setSingleDIOOutput(*commObj_, destinationModule_, pinNumber_, value);
}
std::uint8_t DIOPin::getInput() {
  return getSingleDIOInput(*commObj_, destinationModule_, pinNumber_);
}
// The 1 here and the 0 below are the values getDirection reports back.
void DIOPin::setAsOutput() { setDIODirection(*commObj_, destinationModule_, pinNumber_, 1); }
void DIOPin::setAsInput() { setDIODirection(*commObj_, destinationModule_, pinNumber_, 0); }
std::uint8_t DIOPin::getDirection() {
  return getDIODirection(*commObj_, destinationModule_, pinNumber_);
}

}  // namespace nuv
