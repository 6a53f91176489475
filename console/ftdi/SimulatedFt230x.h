#pragma once

#include <functional>
#include <string>

#include "link/ftdi/FtdiAccess.h"
#include "sim/bootmode/BootPins.h"

namespace nuv::console {

// The USB bridge of a simulated hub, for --simulate: the only FTDI device listed, an
// FT230X whose CBUS pins are wired to the hub as BootPins describes. When the pins start
// the hub's boot loader, `startBootLoader` runs (on the calling thread).
class SimulatedFt230x : public FtdiAccess {
 public:
  static constexpr const char* kDescription = "FT230X Basic UART";

  SimulatedFt230x(std::string serialNumber, std::function<void()> startBootLoader);

  std::vector<FtdiDevice> listDevices() override;
  // Throws FtdiError for another serial number.
  void open(const std::string& serialNumber, int baudRate) override;
  // Throw FtdiError when the device is not open.
  void setCbusBitBang(std::uint8_t directionMask, std::uint8_t value) override;
  void writeCbus(std::uint8_t value) override;
  void close() override;

 private:
  void drive(std::uint8_t value);

  std::string serialNumber_;
  std::function<void()> startBootLoader_;
  sim::BootPins pins_;
  bool open_ = false;
  std::uint8_t directionMask_ = 0;
};

}  // namespace nuv::console
