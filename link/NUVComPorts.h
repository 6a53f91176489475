#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace nuv {

// One serial port found on the computer: the USB serial number of its bridge and its
// device path.
struct comPort {
  std::string sn;
  std::string name;

  [[nodiscard]] const std::string& getSN() const { return sn; }
  [[nodiscard]] const std::string& getName() const { return name; }
  // The last run of decimal digits in the name, as text: "12" for COM12, "0" for
  // /dev/ttyUSB0; empty when the name holds no digit. The firmware flasher takes the port
  // by this number.
  [[nodiscard]] std::string getNumber() const;

  bool operator==(const comPort&) const = default;
};

// Every tty whose USB device reports a serial number, in the order the system lists them.
// Reads sysfs through libudev, so it works without a running udev daemon. Throws SerialError
// when the enumeration cannot start.
[[nodiscard]] std::vector<comPort> getPorts();

// A hub's bridge has a serial number that begins with "D" and is longer than 2 characters.
[[nodiscard]] bool isHubPort(std::string_view sn);

// The serial ports of the last enumeration: all of them, and those that lead to a hub.
class NUVComPorts {
 public:
  // Where the ports come from; tests hand in their own list.
  using PortSource = std::function<std::vector<comPort>()>;

  explicit NUVComPorts(PortSource source = getPorts);

  // Enumerates again and replaces both lists as a whole.
  void populateSerialPorts();
  // The hub ports after a fresh enumeration.
  [[nodiscard]] std::vector<comPort> listPorts();

  [[nodiscard]] const std::vector<comPort>& serialPorts() const { return serialPorts_; }
  [[nodiscard]] const std::vector<comPort>& NUVPorts() const { return NUVPorts_; }

 private:
  PortSource source_;
  std::vector<comPort> serialPorts_;
  std::vector<comPort> NUVPorts_;
};

}  // namespace nuv
