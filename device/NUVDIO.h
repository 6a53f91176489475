#pragma once

#include <cstdint>

#include "link/NUVcomm.h"

namespace nuv {

// The hub's digital pin commands, one exchange each. Setters ignore the outcome;
// getters throw LinkError when the answer is not their response.

void setSingleDIOOutput(NUVcomm& commObj, std::uint8_t destination, std::uint8_t dioPin,
                        std::uint8_t value);
// One bit per pin, as the hub assigns them.
void setAllDIOOutputs(NUVcomm& commObj, std::uint8_t destination, std::uint8_t values);
// directionOutput: 1 output, 0 input.
void setDIODirection(NUVcomm& commObj, std::uint8_t destination, std::uint8_t dioPin,
                     std::uint8_t directionOutput);
std::uint8_t getDIODirection(NUVcomm& commObj, std::uint8_t destination, std::uint8_t dioPin);
std::uint8_t getSingleDIOInput(NUVcomm& commObj, std::uint8_t destination, std::uint8_t dioPin);
std::uint8_t getAllDIOInputs(NUVcomm& commObj, std::uint8_t destination);

// One digital pin of one hub.
class DIOPin {
 public:
  // Sends nothing. `commObj` is shared and must outlive the pin.
  DIOPin(NUVcomm& commObj, std::uint8_t pinNumber, std::uint8_t destinationModule);

  void setDestination(std::uint8_t destinationModule);
  [[nodiscard]] std::uint8_t getDestination() const;
  void setPinNumber(std::uint8_t pinNumber);
  [[nodiscard]] std::uint8_t getPinNumber() const;

  // Sets the output level; the direction stays as it is.
  void setOutput(std::uint8_t value);
  std::uint8_t getInput();
  void setAsOutput();
  void setAsInput();
  // 1 output, 0 input.
  std::uint8_t getDirection();

 private:
  std::uint8_t destinationModule_;
  std::uint8_t pinNumber_;
  NUVcomm* commObj_;
};

}  // namespace nuv
