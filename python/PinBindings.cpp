// DigitalPin and AnalogChannel.

#include <string>

#include "device/NUVADC.h"
#include "device/NUVDIO.h"
#include "python/Bindings.h"
#include "python/Handles.h"

namespace nuv::py {
namespace {

namespace pyb = pybind11;
using namespace pybind11::literals;

std::string pinName(const DioHandle& pin) { return "pin " + std::to_string(pin.channel); }

}  // namespace

// Nothing here calls noteEnabled, so pins do not join the outputs that the Bus keeps count of: a
// pin made an output is not put back through that list.
void bindPins(pyb::module_& module) {
  pyb::class_<DioHandle>(module, "DigitalPin", "One digital pin of a hub (Hub.dio(n)).")
      .def_property_readonly("channel", [](const DioHandle& p) { return p.channel; })
      .def(
          "set_output",
          [](const DioHandle& p, const pyb::object& output) {
            // Asks for a real bool because cast<bool>() alone goes by truth value:
            // set_output("False") or set_output(2) would make the pin an output.
            if (!PyBool_Check(output.ptr()))
              throw pyb::type_error("set_output takes True or False");
            const bool isOutput = output.cast<bool>();
            p.hub.run([&](NUVcomm& comm) {
              DIOPin pin(comm, p.channel, p.hub.address);
              if (isOutput) {
                pin.setAsOutput();
              } else {
                pin.setAsInput();
              }
              // One acknowledgement serves both branches, since exactly one direction command has
              // gone out by now.
              p.hub.acknowledged(comm, "the direction of " + pinName(p));
            });
          },
          "output"_a, "Makes the pin an output (True) or an input (False).")
      .def(
          "write",
          [](const DioHandle& p, const Integer& number) {
            // A level of 2 raises here rather than counting as high, and the narrowing to 8 bits
            // below cannot change the value.
            const int level = checkedRange(number, 0, 1, "pin level");
            p.hub.run([&](NUVcomm& comm) {
              DIOPin(comm, p.channel, p.hub.address).setOutput(static_cast<std::uint8_t>(level));
              p.hub.acknowledged(comm, "the output of " + pinName(p));
            });
          },
          "level"_a, "Drives the pin's output to 0 or 1 (the pin must be an output).")
      .def(
          "read",
          [](const DioHandle& p) {
            return p.hub.run([&](NUVcomm& comm) {
              // The int gives Python a plain number whatever getInput returns; a bool would reach
              // the script as True or False.
              return static_cast<int>(DIOPin(comm, p.channel, p.hub.address).getInput());
            });
          },
          "The pin's level, 0 or 1.")
      .def("__repr__", [](const DioHandle& p) {
        return "<nuvhub.DigitalPin " + std::to_string(p.channel) + " of hub " +
               std::to_string(p.hub.address) + ">";
      });

  pyb::class_<AdcHandle>(module, "AnalogChannel", "One ADC channel of a hub (Hub.adc(n)).")
      .def_property_readonly("channel", [](const AdcHandle& a) { return a.channel; })
      .def(
          "read",
          [](const AdcHandle& a) {
            return a.hub.run([&](NUVcomm& comm) {
              // The value is not scaled here. Its unit depends on the channel, so a script has to
              // know which channel it is reading.
              return static_cast<int>(ADCPin(comm, a.channel, a.hub.address).getADC(0));
            });
          },
          "The channel's value, in the unit nuvctl adc prints: mV for the inputs and voltage "
          "monitors, mA for the currents, °C for the controller temperature.")
      .def("__repr__", [](const AdcHandle& a) {
        return "<nuvhub.AnalogChannel " + std::to_string(a.channel) + " of hub " +
               std::to_string(a.hub.address) + ">";
      });
}

}  // namespace nuv::py
