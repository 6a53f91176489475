#pragma once

#include <stdexcept>
#include <string>

namespace nuv {

// A getter got no usable answer from its hub, or the hub reported that the I2C device
// it was to talk to did not answer.
class LinkError : public std::runtime_error {
 public:
  enum class Reason {
    NoAnswer,          // every transmission met silence, or only corrupt bytes came
    SerialFault,       // the serial port failed and was closed
    UnexpectedAnswer,  // an answer of another type, e.g. NACK
    Cancelled,         // an emergency stop or more urgent work cut the exchange short
    NoDevice,          // the hub answered, but no I2C device acknowledged the transaction
  };

  LinkError(Reason reason, const std::string& what) : std::runtime_error(what), reason_(reason) {}

  [[nodiscard]] Reason reason() const { return reason_; }

 private:
  Reason reason_;
};

}  // namespace nuv
