/*
 * Swaps a GpioTab the test can reach into the running console and reads or sets the simulated hubs
 * behind it. Traffic comes from the chain's wire log as text. Pin state goes through withHub(),
 * which hands the hub to a callback.
 */
#include "tests/console/gpio/GpioConsole.h"

#include <QGridLayout>
#include <memory>

#include "sim/SimulatedHub.h"
#include "tests/support/PacketWords.h"

namespace nuv::console::test {

GpioConsole::GpioConsole() {
  // The raw pointer is taken before the move, which leaves content null. The application then owns
  // the tab, and the fixture only observes it.
  auto content = std::make_unique<GpioTab>(app());
  tab = content.get();
  app().setTabContent(Application::kGpioTab, std::move(content));
}

std::vector<std::string> GpioConsole::messages() const {
  return nuv::test::packetsInWords(chain->wireLog());
}

std::vector<std::string> GpioConsole::messages(const std::string& name,
                                               std::uint8_t address) const {
  std::vector<std::string> texts;
  for (const auto& record : chain->wireLog()) {
    if (record.name == name && record.destination == address)
      texts.push_back(nuv::test::packetInWords(record));
  }
  return texts;
}

sim::DigitalPin GpioConsole::simulatedPin(std::uint8_t address, int pin) {
  sim::DigitalPin state;
  chain->withHub(address, [&](sim::SimulatedHub& hub) { state = hub.state().pins.at(pin); });
  return state;
}

void GpioConsole::setInputLevel(std::uint8_t address, int pin, bool level) {
  chain->withHub(address, [&](sim::SimulatedHub& hub) {
    hub.setInputLevel(static_cast<std::uint8_t>(pin), level);
  });
}

// Climbs from panel to frame to the grid's widget. Without a grid layout there the result is (-1,
// -1).
std::pair<int, int> cellOf(QWidget* panel) {
  QWidget* frame = panel->parentWidget();
  auto* grid = qobject_cast<QGridLayout*>(frame->parentWidget()->layout());
  int row = -1;
  int column = -1;
  int rowSpan = 0;
  int columnSpan = 0;
  if (grid != nullptr) {
    grid->getItemPosition(grid->indexOf(frame), &row, &column, &rowSpan, &columnSpan);
  }
  return {row, column};
}

}  // namespace nuv::console::test
