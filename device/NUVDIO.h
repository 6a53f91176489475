#pragma once

#include <cstdint>

#include "link/NUVcomm.h"

namespace nuv {

// The hub's digital pin commands, one exchange each. Setters ignore the outcome;
// getters throw LinkError when the answer is not their response.
// Threads: each sends through `commObj`, so each is called on the one thread that uses that
// NUVcomm (NUVcomm serves one thread at a time).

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
// Threads: it sends through the NUVcomm it was given, which serves one thread at a time, so
// it is called on that NUVcomm's thread only (the console's hub I/O thread, nuvctl's main
// thread, the thread holding a Python Bus).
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
