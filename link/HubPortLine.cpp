/*
 * Forwards each SerialLine call to the line that active_ points to: the serial line at first, then
 * whichever one open() last picked by the form of the port name.
 */
#include "link/HubPortLine.h"

#include "link/NetworkPortName.h"
#ifdef NUV_NETWORK_PORTS
#include "link/NetworkSerialLine.h"
#endif

namespace nuv {

bool HubPortLine::offersNetworkPorts() {
#ifdef NUV_NETWORK_PORTS
  return true;
#else
  return false;
#endif
}

HubPortLine::HubPortLine() : active_(&serial_) {
#ifdef NUV_NETWORK_PORTS
  try {
    network_ = std::make_unique<NetworkSerialLine>();
  } catch (const SerialError& error) {
    // The failure is kept, not thrown, so serial ports still work; open() adds this text to its
    // error when a network port is asked for.
    networkUnavailable_ = error.what();
  }
#else
  networkUnavailable_ =
      "this build of the program has no network ports (it was built without the gensio "
      "library); use the serial port of the hub";
#endif
}

HubPortLine::~HubPortLine() = default;

void HubPortLine::open(const std::string& name) {
  // Closing comes before active_ moves, since close() reaches only the active line and the old
  // port would otherwise stay open.
  close();
  if (!isNetworkPortName(name)) {
    active_ = &serial_;
  } else if (network_) {
    active_ = network_.get();
  } else {
    throw SerialError("Cannot open " + displayPortName(name) + ": " + networkUnavailable_);
  }
  active_.load()->open(name);
}

void HubPortLine::close() { active_.load()->close(); }
bool HubPortLine::isOpen() const { return active_.load()->isOpen(); }
void HubPortLine::write(std::span<const std::uint8_t> bytes) { active_.load()->write(bytes); }
bool HubPortLine::waitReadable(std::chrono::milliseconds timeout) {
  return active_.load()->waitReadable(timeout);
}
std::vector<std::uint8_t> HubPortLine::readAvailable() { return active_.load()->readAvailable(); }
void HubPortLine::discardInput() { active_.load()->discardInput(); }

void HubPortLine::interruptWait() {
  serial_.interruptWait();
  if (network_) network_->interruptWait();
}

}  // namespace nuv
