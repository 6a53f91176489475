// nuv-hub-interface: the operator console.

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QIcon>
#include <QSettings>
#include <QWidget>
#include <iostream>

#include "console/app/ConsoleOptions.h"
#include "console/app/MainWindow.h"
#include "console/app/RemoteHub.h"
#include "console/app/SimulatedHubs.h"
#include "console/app/Tabs.h"
#include "console/app/TerminalSignals.h"
#include "console/firmware/DriverCheck.h"
#include "version/Version.h"

int main(int argc, char** argv) {
  using namespace nuv::console;
  QCoreApplication::setApplicationVersion(nuv::kVersion);
  // --help and --version print and end before the window system is asked for (they work
  // without a display); any other command line is read once Qt has taken its own options
  // (-platform, -display, ...).
  if (asksForHelpOrVersion(argc, argv)) {
    const QCoreApplication commandLine(argc, argv);
    parseConsoleOptions(commandLine);
  }
  QApplication qt(argc, argv);
  // Desktops find the window's menu entry and icon by this name.
  QApplication::setDesktopFileName("org.nuvhub.HubInterface");
  const ConsoleOptions options = parseConsoleOptions(qt);
  // The FTDI driver check comes first; simulated hubs bring their own bridge.
  if (!options.simulate) checkFtdiDriver();

  std::unique_ptr<nuv::sim::SimulatedChain> simulated;
  auto ports = nuv::NUVComPorts();
  if (options.simulate) {
    simulated = startSimulatedHubs();
    ports = nuv::NUVComPorts(portsWithSimulatedHubs(*simulated));
  }
  auto comm = std::make_unique<nuv::NUVcomm>(nullptr, std::move(ports));
  // --port first, else the remote hub remembered; the simulated hubs are never remote.
  const QString remote = options.simulate ? QString() : rememberedRemoteHub();
  const QString port = options.port ? QString::fromStdString(*options.port) : remote;
  if (!port.isEmpty()) comm->setFixedPort(port.toStdString());

  MainWindow window(std::make_unique<HubSession>(std::move(comm)));
  window.showPortInUse(port);
  installTabs(window.application());
  // ~/.config/nuvhub.org/nuv-hub-interface.conf
  window.rememberLayoutIn(std::make_unique<QSettings>("nuvhub.org", "nuv-hub-interface"));
  if (simulated) useSimulatedBridge(window.application(), *simulated);
  window.show();
  // Ctrl-C or a closed terminal closes the window: the hubs are stopped first.
  const TerminalSignals terminal(window);
  std::cout << "Loading application..." << std::endl;
  return qt.exec();
}
