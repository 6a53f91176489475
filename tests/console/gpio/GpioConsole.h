#pragma once

#include <QString>
#include <QWidget>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "console/panels/gpio/AnalogPanel.h"
#include "console/panels/gpio/DigitalPanel.h"
#include "console/panels/gpio/GpioTab.h"
#include "console/panels/gpio/IoPanel.h"
#include "sim/HubState.h"
#include "tests/console/ConsoleFixture.h"

namespace nuv::console::test {

// A console on the two default simulated hubs whose GPIO tab the test reaches directly.
class GpioConsole : public ConsoleFixture {
 public:
  static constexpr std::uint8_t kFirstHub = 2;   // module 0
  static constexpr std::uint8_t kSecondHub = 3;  // module 1

  GpioConsole();

  // The packets the hubs received since the last clear, in words (see nuv::test::packetInWords()).
  [[nodiscard]] std::vector<std::string> messages() const;
  // Those of one packet type sent to one hub.
  [[nodiscard]] std::vector<std::string> messages(const std::string& name,
                                                  std::uint8_t address) const;
  // Pin `pin` of the simulated hub at `address`, as it is now.
  [[nodiscard]] sim::DigitalPin simulatedPin(std::uint8_t address, int pin);
  void setInputLevel(std::uint8_t address, int pin, bool level);

  GpioTab* tab = nullptr;
};

// The widget of that object name inside a panel.
template <class Widget>
Widget* part(QWidget* panel, const char* name) {
  return panel->findChild<Widget*>(name);
}

// The grid cell (row, column) of the frame that holds `panel`.
std::pair<int, int> cellOf(QWidget* panel);

}  // namespace nuv::console::test
