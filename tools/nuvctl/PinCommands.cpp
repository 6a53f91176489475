/*
 * Builds the `dio` and `adc` commands, which work on one pin or channel of a hub. As with the
 * motor command, parsing only stores an action that the caller runs later, and a shared pointer
 * keeps the parsed options alive until then. The digital actions go through onDevice, which hands
 * them the open port and the pin; the ADC action opens the port itself. Changes to a pin are
 * checked with requireAcknowledged before the record is printed, while reads print what came back.
 */
#include <memory>

#include "device/NUVADC.h"
#include "device/NUVDIO.h"
#include "tools/ExitStatus.h"
#include "tools/nuvctl/Commands.h"
#include "tools/nuvctl/DeviceAction.h"
#include "tools/nuvctl/Output.h"
#include "tools/nuvctl/Target.h"

namespace nuv::ctl {
namespace {

// Used by every `dio` subcommand; `value` matters to `set` alone.
struct PinOptions {
  Target target;
  int value = 0;
};

// "direction" gives "direction of pin 3 of hub 2", the name requireAcknowledged gets for the
// command.
std::string request(const PinOptions& pin, const std::string& what) {
  return what + " of pin " + std::to_string(pin.target.channel) + " of hub " +
         std::to_string(pin.target.address);
}

}  // namespace

void addDioCommand(CLI::App& app, const GlobalOptions& options, Action& action) {
  auto pin = std::make_shared<PinOptions>();
  auto* command = app.add_subcommand("dio", "Set up, set or read one digital pin of a hub");
  addTargetOptions(*command, pin->target, "PIN", "Digital pin", 7);
  command->require_subcommand(1);

  // `options` and `action` are captured by reference and must outlive the parsing, and `options`
  // the action too; `pin` is captured by value and shares ownership.
  command->add_subcommand("in", "Make the pin an input")->callback([&, pin] {
    action =
        onDevice<DIOPin>(options, pin, [&options](NUVcomm& comm, DIOPin& device, PinOptions& p) {
          device.setAsInput();
          requireAcknowledged(comm, request(p, "direction"));
          printRecord({{"hub", p.target.address}, {"pin", p.target.channel}, {"direction", "in"}},
                      options.json);
        });
  });
  command->add_subcommand("out", "Make the pin an output")->callback([&, pin] {
    action =
        onDevice<DIOPin>(options, pin, [&options](NUVcomm& comm, DIOPin& device, PinOptions& p) {
          device.setAsOutput();
          requireAcknowledged(comm, request(p, "direction"));
          printRecord({{"hub", p.target.address}, {"pin", p.target.channel}, {"direction", "out"}},
                      options.json);
        });
  });
  auto* set = command->add_subcommand("set", "Drive the output to 0 or 1");
  set->add_option("VALUE", pin->value, "0 or 1")->required()->check(CLI::Range(0, 1));
  set->callback([&, pin] {
    action =
        onDevice<DIOPin>(options, pin, [&options](NUVcomm& comm, DIOPin& device, PinOptions& p) {
          // The range check on VALUE leaves only 0 and 1, so the cast loses nothing. This action
          // sends the level alone; the direction is left to `in` and `out`.
          device.setOutput(static_cast<std::uint8_t>(p.value));
          requireAcknowledged(comm, request(p, "output"));
          printRecord({{"hub", p.target.address}, {"pin", p.target.channel}, {"output", p.value}},
                      options.json);
        });
  });
  command->add_subcommand("get", "Read the pin's input level")->callback([&, pin] {
    action = onDevice<DIOPin>(options, pin, [&options](NUVcomm&, DIOPin& device, PinOptions& p) {
      const auto level = device.getInput();
      printRecord({{"hub", p.target.address}, {"pin", p.target.channel}, {"input", level}},
                  options.json);
    });
  });
}

void addAdcCommand(CLI::App& app, const GlobalOptions& options, Action& action) {
  auto target = std::make_shared<Target>();
  auto* command = app.add_subcommand(
      "adc",
      "Read one ADC channel of a hub, printed with its unit: 0-3 the analog inputs (mV), 4-11 "
      "the currents of the pins, I2C buses, servos, battery and motors 0-3 (mA), 12-13 the 5 V "
      "and battery monitors (mV), 14 the controller temperature (°C)");
  addTargetOptions(*command, *target, "CH", "ADC channel", 14);
  command->callback([&, target] {
    // Captures the target by value, so the action owns a share of it once the callback is gone.
    // The port belongs to this one run: `comm` is local and goes away when the action returns.
    action = [&options, target] {
      NUVcomm comm;
      openHubPort(comm, options);
      ADCPin pin(comm, target->number(), target->hub());
      const auto reading = pin.getADC(0);
      // The unit depends on the channel, so it is looked up from the same number the reading was
      // taken with.
      printRecord({{"hub", target->address},
                   {"channel", target->channel},
                   {"adcValue", reading},
                   {"unit", adcChannelUnit(target->number())}},
                  options.json);
      return tools::kOk;
    };
  });
}

}  // namespace nuv::ctl
