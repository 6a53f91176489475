#pragma once

#include <stdexcept>

namespace nuv {

// A failure of the serial device: cannot open, write or read, or the cable was pulled.
class SerialError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The serial device is open in another program (or another line of this one): one program
// at a time may use a hub port. Raised before a byte is sent.
class PortInUseError : public SerialError {
 public:
  using SerialError::SerialError;
};

}  // namespace nuv
