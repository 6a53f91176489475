/*
 * Turns each FTDI call and each pause into a line of text in one mutex-guarded list, without
 * touching a device, so a test can check the order of steps and waits together.
 */
#include "tests/console/firmware/RecordingFtdi.h"

namespace nuv::console::test {

RecordingFtdi::RecordingFtdi(std::vector<FtdiDevice> devices) : devices_(std::move(devices)) {}

std::vector<FtdiDevice> RecordingFtdi::listDevices() {
  record("list");
  return devices_;
}

void RecordingFtdi::open(const std::string& serialNumber, int baudRate) {
  record("open " + serialNumber + " " + std::to_string(baudRate));
}

void RecordingFtdi::setCbusBitBang(std::uint8_t directionMask, std::uint8_t value) {
  // std::to_string takes the bytes as integers, so a value of 8 is logged as "8", not as a
  // character.
  record("bit-bang mask " + std::to_string(directionMask) + " value " + std::to_string(value));
}

void RecordingFtdi::writeCbus(std::uint8_t value) { record("write " + std::to_string(value)); }

void RecordingFtdi::close() { record("close"); }

Pause RecordingFtdi::pause() {
  // Returns without sleeping; the lambda holds a bare this, so the recorder must outlive it.
  return
      [this](std::chrono::milliseconds wait) { record("pause " + std::to_string(wait.count())); };
}

std::vector<std::string> RecordingFtdi::calls() const {
  const std::lock_guard lock(mutex_);
  return calls_;
}

void RecordingFtdi::record(std::string call) {
  const std::lock_guard lock(mutex_);
  calls_.push_back(std::move(call));
}

FtdiDevice ft230x(const std::string& serialNumber) {
  return {serialNumber, "FT230X Basic UART", {}};
}

}  // namespace nuv::console::test
