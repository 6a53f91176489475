#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "link/PlatformSerialLine.h"
#include "link/SerialLine.h"

namespace nuv {

// The line a port name asks for: a URL (tcp://, rfc2217://, ... see NetworkPortName.h)
// opens a network port, any other name the system's serial device. In a build without
// network ports (the gensio library was not found) a URL fails to open with a
// SerialError that says so. Otherwise it behaves as the line it opened.
class HubPortLine final : public SerialLine {
 public:
  // Whether this build opens network ports.
  [[nodiscard]] static bool offersNetworkPorts();

  HubPortLine();
  ~HubPortLine() override;
  HubPortLine(const HubPortLine&) = delete;
  HubPortLine& operator=(const HubPortLine&) = delete;

  void open(const std::string& name) override;
  void close() override;
  [[nodiscard]] bool isOpen() const override;
  void write(std::span<const std::uint8_t> bytes) override;
  bool waitReadable(std::chrono::milliseconds timeout) override;
  std::vector<std::uint8_t> readAvailable() override;
  void discardInput() override;
  // Interrupts both kinds of line, since another thread cannot know which one is in use.
  void interruptWait() override;

 private:
  PlatformSerialLine serial_;
  std::unique_ptr<SerialLine> network_;  // nothing in a build without network ports
  std::string networkUnavailable_;       // why not, then
  std::atomic<SerialLine*> active_;
};

}  // namespace nuv
