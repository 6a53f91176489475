#pragma once

#include <QString>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/app/MainWindow.h"
#include "link/NUVComPorts.h"
#include "sim/SimulatedChain.h"

namespace nuv::console::test {

// A console window on a simulated hub chain over a real pseudo-terminal, as
// `nuv-hub-interface --port PTY` would run it; or, given `ports`, as the console without
// --port, finding the hub port among the serial ports that `ports` lists.
class ConsoleFixture {
 public:
  explicit ConsoleFixture(std::vector<sim::HubConfig> hubs = defaultHubs(),
                          std::optional<NUVComPorts::PortSource> ports = std::nullopt);

  // Two hubs at addresses 2 and 3; the first carries a distance sensor on bus 1,
  // a Zent on bus 2 and a Kiro on bus 3.
  static std::vector<sim::HubConfig> defaultHubs();

  [[nodiscard]] Application& app() { return window->application(); }
  // The widget with that object name; nullptr when there is none (or several).
  template <class Widget>
  Widget* find(const QString& name) const {
    const auto all = window->findChildren<Widget*>(name);
    return all.size() == 1 ? all.front() : nullptr;
  }
  template <class Widget>
  QList<Widget*> findAll(const QString& name) const {
    return window->findChildren<Widget*>(name);
  }
  // CONNECT, waiting until the columns are built. False when they never came.
  bool connectHubs();
  // The names of the packets the hubs received since the last clear, in order.
  [[nodiscard]] std::vector<std::string> received() const;

  std::unique_ptr<sim::SimulatedChain> chain;
  std::unique_ptr<MainWindow> window;
  // How often the window ended the program (it goes on for the test).
  int programEnds = 0;
  // What the window warned of as it closed: hubs it could not confirm stopped.
  std::vector<QString> notStoppedWarnings;
};

}  // namespace nuv::console::test
