#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "device/firmware/BootLoaderEntry.h"
#include "link/ftdi/FtdiAccess.h"

namespace nuv::console::test {

// An FTDI access that lists the devices it was given and records every call, in order:
// "list", "open DB2 115200", "bit-bang mask 3 value 3", "write 0", "close". Its pause()
// records "pause 100" instead of waiting. Thread-safe.
class RecordingFtdi : public FtdiAccess {
 public:
  explicit RecordingFtdi(std::vector<FtdiDevice> devices = {});

  std::vector<FtdiDevice> listDevices() override;
  void open(const std::string& serialNumber, int baudRate) override;
  void setCbusBitBang(std::uint8_t directionMask, std::uint8_t value) override;
  void writeCbus(std::uint8_t value) override;
  void close() override;

  // Records the wait in the same log.
  [[nodiscard]] Pause pause();
  [[nodiscard]] std::vector<std::string> calls() const;

 private:
  void record(std::string call);

  std::vector<FtdiDevice> devices_;
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
};

// An FT230X as libftdi lists it.
FtdiDevice ft230x(const std::string& serialNumber);

}  // namespace nuv::console::test
