// nuv-hub-interface: the operator console.

#include <QApplication>
#include <QCloseEvent>
#include <QIcon>
#include <QWidget>
#include <iostream>

#include "console/app/ConsoleOptions.h"
#include "console/app/MainWindow.h"
#include "console/app/SimulatedHubs.h"
#include "console/app/Tabs.h"

int main(int argc, char** argv) {
  using namespace nuv::console;
  QApplication qt(argc, argv);
  const ConsoleOptions options = parseConsoleOptions(qt);

  std::unique_ptr<nuv::sim::SimulatedChain> simulated;
  auto ports = nuv::NUVComPorts();
  if (options.simulate) {
    simulated = startSimulatedHubs();
    ports = nuv::NUVComPorts(portsWithSimulatedHubs(*simulated));
  }
  auto comm = std::make_unique<nuv::NUVcomm>(nullptr, std::move(ports));
  if (options.port) comm->setFixedPort(*options.port);

  MainWindow window(std::make_unique<HubSession>(std::move(comm)));
  installTabs(window.application());
  window.show();
  std::cout << "Loading application..." << std::endl;
  return qt.exec();
}
