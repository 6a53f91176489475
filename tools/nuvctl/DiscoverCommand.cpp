#include <iostream>

#include "protocol/NUVmessages.h"
#include "tools/nuvctl/Commands.h"
#include "tools/nuvctl/ExitCode.h"

namespace nuv::ctl {

void addDiscoverCommand(CLI::App& app, const GlobalOptions& options, Action& action) {
  auto* command = app.add_subcommand("discover", "Find every hub on the bus");
  command->callback([&options, &action] {
    action = [&options] {
      NUVcomm comm;
      openHubPort(comm, options);
      Discovery discovery;
      const auto result = comm.sendAndReceive(discovery, NUVcomm::kBroadcast);
      requireAnswer(result, "Discovery");
      auto hubs = nlohmann::ordered_json::array();
      for (const auto& answer : result.packets()) {
        const auto& hub = dynamic_cast<const Discovery_RSP&>(*answer);
        const auto address = hub.header.source.toInt();
        const auto parent = hub.payload.parent.toInt();
        if (options.json) {
          hubs.push_back({{"address", address}, {"parent", parent}});
        } else {
          std::cout << "hub " << address << " parent " << parent << "\n";
        }
      }
      if (options.json) std::cout << hubs.dump() << std::endl;
      return kAnswered;
    };
  });
}

}  // namespace nuv::ctl
