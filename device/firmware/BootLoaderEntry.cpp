#include "device/firmware/BootLoaderEntry.h"

#include <memory>

namespace nuv {
namespace {

// Bit 0 drives CBUS0, bit 1 CBUS1.
constexpr std::uint8_t kBothLow = 0;
constexpr std::uint8_t kCbus0High = 1;
constexpr std::uint8_t kBothHigh = 3;

}  // namespace

std::optional<std::string> findFt230x(FtdiAccess& ftdi, std::ostream& out) {
  bool anyDevice = false;
  std::optional<std::string> chosen;
  for (const auto& device : ftdi.listDevices()) {
    if (!device.unreadable.empty()) {
      out << device.unreadable << std::endl;
      continue;
    }
    anyDevice = true;
    for (const auto& field : device.fields()) {
      if (field.find("FT230X") == std::string::npos) {
        out << "looking for the FT230X" << std::endl;
        continue;
      }
      out << "element: " << field << std::endl;
      chosen = device.serialNumber;
      out << "serial: " << *chosen << std::endl;
    }
  }
  if (!anyDevice) {
    out << "no FTDI devices found" << std::endl;
  } else if (!chosen) {
    out << "did not find FT230X but found other FTDI parts" << std::endl;
  }
  return chosen;
}

void enterBootLoader(FtdiAccess& ftdi, const std::string& serialNumber, const Pause& pause,
                     std::ostream& out) {
  ftdi.open(serialNumber, kBridgeBaudRate);
  const std::unique_ptr<FtdiAccess, void (*)(FtdiAccess*)> closer(
      &ftdi, [](FtdiAccess* opened) { opened->close(); });
  ftdi.setCbusBitBang(kBothHigh, kBothHigh);  // both pins outputs, both high
  ftdi.writeCbus(kBothLow);
  pause(kCbusStepPause);
  ftdi.writeCbus(kCbus0High);
  pause(kCbusStepPause);
  ftdi.writeCbus(kBothHigh);
  out << "board is in program mode, LED should not be flashing" << std::endl;
}

}  // namespace nuv
