/*
 * Registers the subcommands version, address and estop. Parsing itself does no hub work: each
 * callback only stores a closure in `action`, and that closure opens the port, talks to the hub,
 * prints its records and returns the exit status. The parsed values sit in a shared_ptr copied
 * into the callback and the closure, so they outlive the function that registers them. `options`
 * and `action` are captured by reference and must still exist when the closures run.
 */
#include <memory>

#include "device/EmergencyStop.h"
#include "device/NUVModule.h"
#include "device/NUVMotor.h"
#include "device/NUVServo.h"
#include "tools/ExitStatus.h"
#include "tools/nuvctl/Commands.h"
#include "tools/nuvctl/Output.h"
#include "tools/nuvctl/Target.h"

namespace nuv::ctl {

void addVersionCommand(CLI::App& app, const GlobalOptions& options, Action& action) {
  auto target = std::make_shared<Target>();
  auto* command = app.add_subcommand("version", "Read the firmware version text of a hub");
  addTargetOptions(*command, *target);
  command->callback([&, target] {
    action = [&options, target] {
      NUVcomm comm;
      openHubPort(comm, options);
      const auto version = readVersionText(comm, target->hub());
      printRecord({{"hub", target->address}, {"version", version}}, options.json);
      return tools::kOk;
    };
  });
}

void addAddressCommand(CLI::App& app, const GlobalOptions& options, Action& action) {
  auto target = std::make_shared<Target>();
  auto* command = app.add_subcommand("address", "Give a hub a new bus address");
  addTargetOptions(*command, *target);
  // The new address goes into the target's `channel` field, which the record below prints as
  // `address`; `target->address` stays the address the hub was called by.
  command->add_option("NEW", target->channel, "New address, 1 to 254")
      ->required()
      ->check(CLI::Range(1, 254));
  command->callback([&, target] {
    action = [&options, target] {
      NUVcomm comm;
      openHubPort(comm, options);
      comm.setNewModuleAddress(target->hub(), target->number());
      requireAcknowledged(comm, "the address change of hub " + std::to_string(target->address));
      printRecord({{"hub", target->address}, {"address", target->channel}}, options.json);
      return tools::kOk;
    };
  });
}

void addEstopCommand(CLI::App& app, const GlobalOptions& options, Action& action) {
  auto addresses = std::make_shared<std::vector<int>>();
  auto* command = app.add_subcommand(
      "estop",
      "Disable every motor and servo of the hubs at ADDR..., or of every hub that answers "
      "Discovery when none is given. Hubs that answer are stopped first; a silent hub's "
      "disables are retried last. Exit status 0 only when every hub confirmed every disable");
  command->add_option("ADDR", *addresses, "Addresses of the hubs to stop (skips Discovery)")
      ->check(CLI::Range(1, 254));
  command->callback([&, addresses] {
    action = [&options, addresses] {
      NUVcomm comm;
      openHubPort(comm, options);
      std::vector<std::uint8_t> hubs;
      if (addresses->empty()) {
        for (const auto& hub : discoverHubs(comm)) hubs.push_back(hub.address);
      } else {
        // The range check on ADDR holds each value to 1 to 254, so the cast to a byte loses
        // nothing.
        for (const int address : *addresses) hubs.push_back(static_cast<std::uint8_t>(address));
      }
      bool allStopped = true;
      // Every result is printed, also after a failure. allStopped can only go from true to false,
      // so one unconfirmed hub among three is enough for kFailed.
      for (const auto& stop : stopEveryHub(comm, hubs)) {
        nlohmann::ordered_json record{{"hub", stop.address}, {"stopped", stop.stopped}};
        if (!stop.stopped) record["reason"] = stop.reason;
        printRecord(record, options.json);
        allStopped = allStopped && stop.stopped;
      }
      // Tested before allStopped: a port that closed during the stop counts as a serial fault,
      // whatever the hubs' results were.
      if (!comm.isOpen()) return static_cast<int>(tools::kSerialFault);
      return static_cast<int>(allStopped ? tools::kOk : tools::kFailed);
    };
  });
}

}  // namespace nuv::ctl
