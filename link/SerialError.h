#pragma once

#include <stdexcept>

namespace nuv {

// A failure of the serial device: cannot open, write or read, or the cable was pulled.
class SerialError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace nuv
