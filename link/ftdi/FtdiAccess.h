#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace nuv {

// An FTDI operation failed; the text says what and why.
class FtdiError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One FTDI USB device as the list names it.
struct FtdiDevice {
  std::string serialNumber;
  std::string description;
  // Why the device's serial number and description could not be read (no permission,
  // for instance); empty when they were.
  std::string unreadable;

  // The text fields in list order: the serial number first, then the description.
  [[nodiscard]] std::vector<std::string> fields() const { return {serialNumber, description}; }
};

// The five FTDI operations the boot-loader entry needs. One device is open at a time.
// Every operation throws FtdiError when it fails. Used from one thread at a time.
class FtdiAccess {
 public:
  virtual ~FtdiAccess() = default;

  // Every FTDI device attached, in the order the system lists them.
  virtual std::vector<FtdiDevice> listDevices() = 0;
  virtual void open(const std::string& serialNumber, int baudRate) = 0;
  // Switches the CBUS pins to bit-bang mode: `directionMask` bit n makes CBUSn an output,
  // `value` bit n sets its level.
  virtual void setCbusBitBang(std::uint8_t directionMask, std::uint8_t value) = 0;
  // Sets the levels of the CBUS outputs: bit n drives CBUSn.
  virtual void writeCbus(std::uint8_t value) = 0;
  // Harmless when nothing is open.
  virtual void close() = 0;
};

}  // namespace nuv
