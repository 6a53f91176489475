/*
 * Builds the `motor` command with its subcommands power, read, mode, pid and off. Parsing sends
 * nothing: a subcommand's callback only stores in `action` the work to be done, and the caller
 * runs it afterwards. All subcommands share one MotorOptions, which the parser fills and the
 * stored action reads. An action that changes something on the hub checks each command with
 * requireAcknowledged before it goes on, and ends by printing one record.
 */
#include <map>
#include <memory>

#include "device/NUVMotor.h"
#include "tools/ExitStatus.h"
#include "tools/nuvctl/Commands.h"
#include "tools/nuvctl/DeviceAction.h"
#include "tools/nuvctl/HoldOption.h"
#include "tools/nuvctl/Output.h"
#include "tools/nuvctl/SwitchOn.h"
#include "tools/nuvctl/Target.h"

namespace nuv::ctl {
namespace {

// The control loops whose PID coefficients can be set, by name.
const std::map<std::string, std::uint8_t> kLoops{
    {"velocity", MODE_CONSTANT_VELOCITY},
    {"position", MODE_POSITION_TARGET},
    {"current", MODE_CONSTANT_CURRENT},
};

// The numbers are kept as int and narrowed only when a command is sent; the range checks on the
// options keep mode and floatAtZero within a byte.
struct MotorOptions {
  Target target;
  int power = 0;
  int mode = 0;
  int floatAtZero = 1;
  std::string loop;
  std::vector<double> coefficients;
  HoldOption hold;
};

// "motor 1 of hub 2".
std::string outputName(const MotorOptions& motor) {
  return "motor " + std::to_string(motor.target.channel) + " of hub " +
         std::to_string(motor.target.address);
}

// Names a command for requireAcknowledged: "enable" gives "enable of motor 1 of hub 2".
std::string request(const MotorOptions& motor, const std::string& what) {
  return what + " of " + outputName(motor);
}

}  // namespace

void addMotorCommand(CLI::App& app, const GlobalOptions& options, Action& action) {
  // Shared, because the callbacks and the actions they store still need the options after this
  // function has returned.
  auto motor = std::make_shared<MotorOptions>();
  auto* command = app.add_subcommand("motor", "Drive or read one motor channel of a hub");
  addTargetOptions(*command, motor->target, "CH", "Motor channel", 3);
  command->require_subcommand(1);

  auto* power = command->add_subcommand("power", "Run at constant power P (then enable)");
  power
      ->add_option("P", motor->power,
                   "Power from -32768 (full reverse) to 32767 (full forward), as nuvhub's "
                   "set_power and the self-test take it; the console's Speed (-1,1) is P / 32000")
      ->required()
      ->check(CLI::Range(-32768, 32767));
  // The option keeps a reference into *motor, which stays valid because the callbacks hold the
  // shared pointer.
  addHoldOption(*power, motor->hold);
  power->footer(kGuardHelp);
  power->callback([&, motor] {
    action =
        onDevice<Motor>(options, motor, [&options](NUVcomm& comm, Motor& device, MotorOptions& m) {
          // The first function switches on and the second switches off. The power is set and
          // acknowledged before the enable, so the motor does not start at whatever power was set
          // earlier. The way back runs through power 0 and then the disable. Both must stay
          // complete in themselves, since the second is what undoes the first.
          switchOnUnlessInterrupted(
              comm, outputName(m),
              [&] {
                device.setPower(m.power);
                requireAcknowledged(comm, request(m, "power"));
                device.enable();
                requireAcknowledged(comm, request(m, "enable"));
              },
              [&] {
                device.setPower(0);
                requireAcknowledged(comm, request(m, "power 0"));
                device.disable();
                requireAcknowledged(comm, request(m, "disable"));
              },
              m.hold.forHub(static_cast<std::uint8_t>(m.target.address)));
          // Reached once a hold, if there was one, is over and the output disabled again, hence
          // enabled 0 with --hold. Without it the motor is still enabled when the record is
          // printed.
          printRecord({{"hub", m.target.address},
                       {"motor", m.target.channel},
                       {"power", m.power},
                       {"enabled", m.hold.given ? 0 : 1}},
                      options.json);
        });
  });

  auto* read = command->add_subcommand("read", "Read current (mA), encoder position and velocity");
  read->callback([&, motor] {
    action = onDevice<Motor>(options, motor, [&options](NUVcomm&, Motor& device, MotorOptions& m) {
      // All three values are read before anything is printed, so a read that throws leaves no
      // partial record.
      const auto current = device.getCurrent();
      const auto position = device.getPosition();
      const auto velocity = device.getVelocity();
      printRecord({{"hub", m.target.address},
                   {"motor", m.target.channel},
                   {"current_mA", current},
                   {"position", position},
                   {"velocity", velocity}},
                  options.json);
    });
  });

  auto* mode = command->add_subcommand("mode", "Set the control mode and what zero power does");
  // The help names modes 0 to 3, but anything that fits a byte is let through and sent as it is.
  mode->add_option("M", motor->mode,
                   "0 constant power, 1 constant velocity, 2 position target, 3 constant current")
      ->required()
      ->check(CLI::Range(0, 255));
  mode->add_option("FLOAT", motor->floatAtZero, "1 float at zero power, 0 brake")
      ->required()
      ->check(CLI::Range(0, 1));
  mode->callback([&, motor] {
    action =
        onDevice<Motor>(options, motor, [&options](NUVcomm& comm, Motor& device, MotorOptions& m) {
          device.setMode(static_cast<std::uint8_t>(m.mode),
                         static_cast<std::uint8_t>(m.floatAtZero));
          requireAcknowledged(comm, request(m, "mode"));
          printRecord({{"hub", m.target.address},
                       {"motor", m.target.channel},
                       {"mode", m.mode},
                       {"floatAtZero", m.floatAtZero}},
                      options.json);
        });
  });

  auto* pid = command->add_subcommand(
      "pid", "Read the PID coefficients of a control loop, or set them with P I D");
  pid->add_option("LOOP", motor->loop, "velocity, position or current")
      ->required()
      ->check(CLI::IsMember({"velocity", "position", "current"}));
  pid->add_option("P I D", motor->coefficients, "Coefficients to set")->expected(0, 3);
  pid->callback([&, motor] {
    // The option itself accepts zero to three values, so one or two are caught here. The callback
    // runs during parsing, so this is reported like any other command line error, before a port is
    // opened.
    if (!motor->coefficients.empty() && motor->coefficients.size() != 3) {
      throw CLI::ValidationError("pid", "give all three coefficients P I D, or none to read them");
    }
    action =
        onDevice<Motor>(options, motor, [&options](NUVcomm& comm, Motor& device, MotorOptions& m) {
          // at() finds an entry for whatever the parser let through: the IsMember list of LOOP
          // holds the same names as kLoops. A loop added to one must be added to the other.
          const std::uint8_t loop = kLoops.at(m.loop);
          if (m.coefficients.size() == 3) {
            setMotorPIDCoefficients(comm, device.getDestination(), device.getChannel(), loop,
                                    m.coefficients[0], m.coefficients[1], m.coefficients[2]);
            requireAcknowledged(comm, request(m, m.loop + " PID coefficients"));
          }
          // Also done after setting, so the record shows the coefficients the hub reports and not
          // those typed on the command line.
          const auto read =
              getMotorPIDCoefficients(comm, device.getDestination(), device.getChannel(), loop);
          printRecord({{"hub", m.target.address},
                       {"motor", m.target.channel},
                       {"loop", m.loop},
                       {"p", read.p},
                       {"i", read.i},
                       {"d", read.d}},
                      options.json);
        });
  });

  auto* off = command->add_subcommand("off", "Set power 0 and disable the motor");
  off->callback([&, motor] {
    action =
        onDevice<Motor>(options, motor, [&options](NUVcomm& comm, Motor& device, MotorOptions& m) {
          // The same order as the switch-off of `power`: power 0 is acknowledged before the
          // disable is sent.
          device.setPower(0);
          requireAcknowledged(comm, request(m, "power"));
          device.disable();
          requireAcknowledged(comm, request(m, "disable"));
          printRecord({{"hub", m.target.address}, {"motor", m.target.channel}, {"enabled", 0}},
                      options.json);
        });
  });
}

}  // namespace nuv::ctl
