#pragma once

#include <stdexcept>
#include <string>

namespace nuv {

// A getter got no usable answer from its hub.
class LinkError : public std::runtime_error {
 public:
  enum class Reason {
    NoAnswer,          // every transmission met silence, or only corrupt bytes came
    SerialFault,       // the serial port failed and was closed
    UnexpectedAnswer,  // an answer of another type, e.g. NACK
  };

  LinkError(Reason reason, const std::string& what) : std::runtime_error(what), reason_(reason) {}

  [[nodiscard]] Reason reason() const { return reason_; }

 private:
  Reason reason_;
};

}  // namespace nuv
