/*
 * Registers the servo command with its subcommands pulse, period and off, each of which stores an
 * Action that talks to the hub when it is run. The device setters return no result here, so
 * requireAcknowledged follows each one and turns the outcome of that latest exchange into a
 * Failure. Only pulse enables the output, so it alone goes through switchOnUnlessInterrupted.
 */
#include <memory>

#include "device/NUVServo.h"
#include "tools/ExitStatus.h"
#include "tools/nuvctl/Commands.h"
#include "tools/nuvctl/DeviceAction.h"
#include "tools/nuvctl/HoldOption.h"
#include "tools/nuvctl/Output.h"
#include "tools/nuvctl/SwitchOn.h"
#include "tools/nuvctl/Target.h"

namespace nuv::ctl {
namespace {

struct ServoOptions {
  Target target;
  // Holds W for pulse and P for period; the two can share it because exactly one subcommand is
  // accepted.
  int microseconds = 0;
  HoldOption hold;
};

// "servo 1 of hub 2".
std::string outputName(const ServoOptions& servo) {
  return "servo " + std::to_string(servo.target.channel) + " of hub " +
         std::to_string(servo.target.address);
}

std::string request(const ServoOptions& servo, const std::string& what) {
  return what + " of " + outputName(servo);
}

}  // namespace

void addServoCommand(CLI::App& app, const GlobalOptions& options, Action& action) {
  auto servo = std::make_shared<ServoOptions>();
  auto* command = app.add_subcommand("servo", "Drive one servo channel of a hub");
  addTargetOptions(*command, servo->target, "CH", "Servo channel", 5);
  command->require_subcommand(1);

  auto* pulse = command->add_subcommand("pulse", "Set the pulse width W in µs (then enable)");
  pulse->add_option("W", servo->microseconds, "Pulse width in µs, 0 to 65535")
      ->required()
      ->check(CLI::Range(0, 65535));
  addHoldOption(*pulse, servo->hold);
  pulse->footer(kGuardHelp);
  pulse->callback([&, servo] {
    action =
        onDevice<Servo>(options, servo, [&options](NUVcomm& comm, Servo& device, ServoOptions& s) {
          // Without a hold the servo stays enabled when this returns. With one, or after an
          // interrupt during the switch-on, the second function disables it again.
          switchOnUnlessInterrupted(
              comm, outputName(s),
              [&] {
                // The width must be acknowledged before the enable goes out: a refused width
                // throws here, and the servo is not enabled with some earlier pulse width.
                device.setPulseWidth(s.microseconds);
                requireAcknowledged(comm, request(s, "pulse width"));
                device.enable();
                requireAcknowledged(comm, request(s, "enable"));
              },
              [&] {
                device.disable();
                requireAcknowledged(comm, request(s, "disable"));
              },
              s.hold.forHub(static_cast<std::uint8_t>(s.target.address)));
          // Reached only when nothing threw. A hold has ended with the disable by now, hence
          // enabled 0; without a hold the servo is still on, hence 1.
          printRecord({{"hub", s.target.address},
                       {"servo", s.target.channel},
                       {"pulseWidth_us", s.microseconds},
                       {"enabled", s.hold.given ? 0 : 1}},
                      options.json);
        });
  });

  auto* period = command->add_subcommand("period", "Set the frame period P in µs");
  period->add_option("P", servo->microseconds, "Frame period in µs, 0 to 65535")
      ->required()
      ->check(CLI::Range(0, 65535));
  period->callback([&, servo] {
    action =
        onDevice<Servo>(options, servo, [&options](NUVcomm& comm, Servo& device, ServoOptions& s) {
          // Sets the period alone and leaves the output enabled or disabled as it was, so no
          // switch-off has to be arranged.
          device.setPeriod(s.microseconds);
          requireAcknowledged(comm, request(s, "frame period"));
          printRecord({{"hub", s.target.address},
                       {"servo", s.target.channel},
                       {"framePeriod_us", s.microseconds}},
                      options.json);
        });
  });

  auto* off = command->add_subcommand("off", "Disable the servo");
  off->callback([&, servo] {
    action =
        onDevice<Servo>(options, servo, [&options](NUVcomm& comm, Servo& device, ServoOptions& s) {
          device.disable();
          requireAcknowledged(comm, request(s, "disable"));
          printRecord({{"hub", s.target.address}, {"servo", s.target.channel}, {"enabled", 0}},
                      options.json);
        });
  });
}

}  // namespace nuv::ctl
