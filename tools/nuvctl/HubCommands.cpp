#include <memory>

#include "device/NUVModule.h"
#include "device/NUVMotor.h"
#include "device/NUVServo.h"
#include "tools/nuvctl/Commands.h"
#include "tools/nuvctl/ExitCode.h"
#include "tools/nuvctl/Output.h"
#include "tools/nuvctl/Target.h"

namespace nuv::ctl {
namespace {

// The version text up to its first zero character.
std::string versionText(const NUVBytes& field) {
  std::string text;
  for (const auto byte : field.wireForm()) {
    if (byte == 0) break;
    text.push_back(static_cast<char>(byte));
  }
  return text;
}

}  // namespace

void addVersionCommand(CLI::App& app, const GlobalOptions& options, Action& action) {
  auto target = std::make_shared<Target>();
  auto* command = app.add_subcommand("version", "Read the firmware version text of a hub");
  addTargetOptions(*command, *target);
  command->callback([&, target] {
    action = [&options, target] {
      NUVcomm comm;
      openHubPort(comm, options);
      const auto version = versionText(comm.readVersionString(target->hub()));
      printRecord({{"hub", target->address}, {"version", version}}, options.json);
      return kAnswered;
    };
  });
}

void addAddressCommand(CLI::App& app, const GlobalOptions& options, Action& action) {
  auto target = std::make_shared<Target>();
  auto* command = app.add_subcommand("address", "Give a hub a new bus address");
  addTargetOptions(*command, *target);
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
      return kAnswered;
    };
  });
}

void addEstopCommand(CLI::App& app, const GlobalOptions& options, Action& action) {
  app.add_subcommand("estop", "Disable every motor and servo of every hub on the bus")
      ->callback([&] {
        action = [&options] {
          NUVcomm comm;
          openHubPort(comm, options);
          for (const auto& hub : discoverHubs(comm)) {
            const auto address = hub.address;
            for (std::uint8_t k = 0; k < Module::kMotors; ++k) Motor(comm, k, address).disable();
            for (std::uint8_t s = 0; s < Module::kServos; ++s) Servo(comm, s, address).disable();
            printRecord({{"hub", address}, {"stopped", true}}, options.json);
          }
          return kAnswered;
        };
      });
}

}  // namespace nuv::ctl
