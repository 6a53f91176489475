/*
 * Builds a console window on a simulated hub chain and lets a test press its buttons and read what
 * the hubs received. The chain comes first, because the window's connection needs the path of its
 * pseudo-terminal.
 */
#include "tests/console/ConsoleFixture.h"

#include <QPushButton>
#include <QSignalSpy>

#include "console/app/Tabs.h"

namespace nuv::console::test {

std::vector<sim::HubConfig> ConsoleFixture::defaultHubs() {
  sim::HubConfig first;
  first.address = 2;
  first.chips = {{1, sim::ChipKind::Lumo}, {2, sim::ChipKind::Zent}, {3, sim::ChipKind::Kiro}};
  sim::HubConfig second;
  second.address = 3;
  second.parent = 0;
  return {first, second};
}

ConsoleFixture::ConsoleFixture(std::vector<sim::HubConfig> hubs,
                               std::optional<NUVComPorts::PortSource> ports)
    : chain(std::make_unique<sim::SimulatedChain>(std::move(hubs))) {
  auto comm = ports ? std::make_unique<NUVcomm>(nullptr, NUVComPorts(std::move(*ports)))
                    : std::make_unique<NUVcomm>();
  // With a port source given, no port is fixed, so the console has to find the hub itself.
  if (!ports) comm->setFixedPort(chain->ptyPath());
  window = std::make_unique<MainWindow>(std::make_unique<HubSession>(std::move(comm)));
  window->endProgram = [this] { ++programEnds; };
  window->warnNotStopped = [this](const QString& note) { notStoppedWarnings.push_back(note); };
  installTabs(window->application());
  window->show();
}

bool ConsoleFixture::connectHubs() {
  // The spy must listen before the click, and wait() then runs the event loop for at most ten
  // seconds.
  QSignalSpy connected(&app(), &Application::connected);
  find<QPushButton>("Connect_button")->click();
  return connected.wait(10000);
}

std::vector<std::string> ConsoleFixture::received() const {
  std::vector<std::string> names;
  for (const auto& record : chain->wireLog()) names.push_back(record.name);
  return names;
}

}  // namespace nuv::console::test
