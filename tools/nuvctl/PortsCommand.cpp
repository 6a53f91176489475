/*
 * Lists the USB serial ports as tab-separated lines or as one JSON array. Whether a port leads to
 * a hub is judged by isHubPort from the serial number alone; the action itself opens no port.
 */
#include <iostream>

#include "link/NUVComPorts.h"
#include "tools/nuvctl/Commands.h"

namespace nuv::ctl {

void addPortsCommand(CLI::App& app, const GlobalOptions& options, Action& action) {
  auto* command = app.add_subcommand("ports", "List the USB serial ports and which lead to a hub");
  command->callback([&options, &action] {
    action = [&options] {
      NUVComPorts ports;
      ports.populateSerialPorts();
      if (options.json) {
        // An explicit array, so that finding no ports prints [] and not null.
        auto list = nlohmann::ordered_json::array();
        for (const auto& port : ports.serialPorts()) {
          list.push_back(
              {{"sn", port.getSN()}, {"name", port.getName()}, {"hub", isHubPort(port.getSN())}});
        }
        std::cout << list.dump() << std::endl;
      } else {
        for (const auto& port : ports.serialPorts()) {
          std::cout << port.getSN() << "\t" << port.getName() << "\t"
                    << (isHubPort(port.getSN()) ? "hub" : "-") << "\n";
        }
        if (ports.serialPorts().empty()) std::cout << "no USB serial ports found\n";
      }
      return 0;
    };
  });
}

}  // namespace nuv::ctl
