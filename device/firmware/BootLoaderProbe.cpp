#include "device/firmware/BootLoaderProbe.h"

#include <exception>

#include "bootloader/Codes.h"
#include "bootloader/Frame.h"
#include "bootloader/FrameDecoder.h"
#include "link/NetworkPortName.h"
#include "link/PlatformSerialLine.h"

namespace nuv {

bool answersAsBootLoader(const std::string& device, std::chrono::milliseconds wait) {
  if (device.empty() || isNetworkPortName(device)) return false;
  try {
    PlatformSerialLine line(kBootLoaderBaudRate);
    line.open(device);
    line.discardInput();
    const boot::Frame ping{0, static_cast<std::uint8_t>(boot::Command::Ping), {}};
    line.write(boot::encodeFrame(ping));
    boot::FrameDecoder decoder;
    const auto deadline = line.now() + wait;
    for (;;) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - line.now());
      if (left.count() <= 0) return false;
      if (!line.waitReadable(left)) continue;
      for (const auto& frame : decoder.feed(line.readAvailable())) {
        if (frame.sequence == ping.sequence &&
            frame.code == static_cast<std::uint8_t>(boot::Answer::Info)) {
          return true;
        }
      }
    }
  } catch (const std::exception&) {
    return false;  // not opened, or the line failed: nothing is known to answer
  }
}

}  // namespace nuv
