/*
 * Adds the discover subcommand, whose callback only stores an action; running that action opens
 * the port and prints each hub as a text line, or gathers them all into one JSON array.
 */
#include <iostream>

#include "tools/ExitStatus.h"
#include "tools/nuvctl/Commands.h"

namespace nuv::ctl {

void addDiscoverCommand(CLI::App& app, const GlobalOptions& options, Action& action) {
  auto* command = app.add_subcommand("discover", "Find every hub on the bus");
  command->callback([&options, &action] {
    // Holds the options by reference, so the caller must keep them alive until the action has run.
    action = [&options] {
      NUVcomm comm;
      openHubPort(comm, options);
      auto list = nlohmann::ordered_json::array();
      for (const auto& hub : discoverHubs(comm)) {
        if (options.json) {
          list.push_back({{"address", hub.address}, {"parent", hub.parent}});
        } else {
          std::cout << "hub " << int{hub.address} << " parent " << int{hub.parent} << "\n";
        }
      }
      if (options.json) std::cout << list.dump() << std::endl;
      return tools::kOk;
    };
  });
}

}  // namespace nuv::ctl
