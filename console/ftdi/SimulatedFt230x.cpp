/*
 * Stands in for the USB bridge without hardware: it lists one device, opens it by serial number
 * and passes the CBUS levels to the pin model. When that model's drive() returns true, the
 * boot-loader callback runs before the CBUS call returns.
 */
#include "console/ftdi/SimulatedFt230x.h"

#include <utility>

namespace nuv::console {

SimulatedFt230x::SimulatedFt230x(std::string serialNumber, std::function<void()> startBootLoader)
    : serialNumber_(std::move(serialNumber)), startBootLoader_(std::move(startBootLoader)) {}

std::vector<FtdiDevice> SimulatedFt230x::listDevices() {
  return {{serialNumber_, kDescription, {}}};
}

void SimulatedFt230x::open(const std::string& serialNumber, int /*baudRate*/) {
  if (serialNumber != serialNumber_) {
    throw FtdiError("no FTDI device with serial number " + serialNumber);
  }
  open_ = true;
}

void SimulatedFt230x::setCbusBitBang(std::uint8_t directionMask, std::uint8_t value) {
  if (!open_) throw FtdiError("no FTDI device is open");
  directionMask_ = directionMask;
  drive(value);
}

void SimulatedFt230x::writeCbus(std::uint8_t value) {
  if (!open_) throw FtdiError("no FTDI device is open");
  drive(value);
}

void SimulatedFt230x::drive(std::uint8_t value) {
  if (pins_.drive(directionMask_, value)) startBootLoader_();
}

// Leaves the pin model and the direction mask as they were, so reopening does not reset them.
void SimulatedFt230x::close() { open_ = false; }

}  // namespace nuv::console
