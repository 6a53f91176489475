// Motor and Servo: the outputs a Bus switches off again when it closes.

#include <map>
#include <string>

#include "device/NUVMotor.h"
#include "device/NUVServo.h"
#include "python/Bindings.h"
#include "python/Handles.h"

namespace nuv::py {
namespace {

namespace pyb = pybind11;
using namespace pybind11::literals;

// The names a script may pass as a mode, each with the code handed to setMode. The map sorts them,
// so named() lists them in its error as 'current', 'position', 'power', 'velocity', whatever their
// order here.
const std::map<std::string, std::uint8_t> kModes{{"power", MODE_CONSTANT_POWER},
                                                 {"velocity", MODE_CONSTANT_VELOCITY},
                                                 {"position", MODE_POSITION_TARGET},
                                                 {"current", MODE_CONSTANT_CURRENT}};
// The modes whose PID coefficients can be set. 'power' is left out, so set_pid turns it away with
// the three names that remain.
const std::map<std::string, std::uint8_t> kLoops{{"velocity", MODE_CONSTANT_VELOCITY},
                                                 {"position", MODE_POSITION_TARGET},
                                                 {"current", MODE_CONSTANT_CURRENT}};

// Looks `name` up exactly, case included, and turns a miss into a Python ValueError that lists the
// valid names. `what` only words that error: named(kModes, "Power", "mode") throws "mode 'Power'
// is not one of 'current', 'position', 'power', 'velocity'".
std::uint8_t named(const std::map<std::string, std::uint8_t>& names, const std::string& name,
                   const char* what) {
  const auto found = names.find(name);
  if (found != names.end()) return found->second;
  std::string known;
  // An empty `known` marks the first name, which gets no comma before it.
  for (const auto& [key, value] : names) known += (known.empty() ? "'" : ", '") + key + "'";
  throw pyb::value_error(std::string(what) + " '" + name + "' is not one of " + known);
}

// A PID coefficient travels as an unsigned 32-bit field holding coefficient * 65536.
double checkedCoefficient(double value, const char* name) {
  // Negated so that NaN is refused too: comparisons with NaN are false, and `value < 0 || value >=
  // 65536` would let it through. 65536 itself is excluded because 65536 * 65536 = 2^32 no longer
  // fits the 32-bit field.
  if (!(value >= 0 && value < 65536)) {
    throw pyb::value_error(std::string("PID coefficient ") + name + " = " + std::to_string(value) +
                           " is outside 0 <= value < 65536");
  }
  return value;
}

std::string motorName(const MotorHandle& motor) { return "motor " + std::to_string(motor.channel); }
std::string servoName(const ServoHandle& servo) { return "servo " + std::to_string(servo.channel); }

}  // namespace

// No Python constructor is bound, so a script cannot make a Motor by itself. The handle carries
// just the channel and its hub; each call builds a temporary Motor on the comm that hub.run()
// lends it.
void bindMotor(pyb::module_& module) {
  pyb::class_<MotorHandle>(module, "Motor", "One DC motor channel of a hub (Hub.motor(n)).")
      .def_property_readonly("channel", [](const MotorHandle& m) { return m.channel; })
      .def(
          "set_power",
          [](const MotorHandle& m, const Integer& number) {
            // Checked before hub.run(), so a number outside the signed 16-bit range raises without
            // a command going out.
            const int power = checkedRange(number, -32768, 32767, "motor power");
            m.hub.run([&](NUVcomm& comm) {
              Motor(comm, m.channel, m.hub.address).setPower(power);
              // Gets only the comm and a description, so it has to come straight after the command
              // it speaks of, before another exchange on that comm.
              m.hub.acknowledged(comm, "the power of " + motorName(m));
            });
          },
          "power"_a, "Sets the constant power, -32768 to 32767 (the sign is the direction).")
      .def(
          "enable",
          [](const MotorHandle& m) {
            m.hub.run([&](NUVcomm& comm) {
              // Counted as enabled before it goes out: a hub that does not answer may have.
              m.hub.bus->noteEnabled({m.hub.address, Output::Kind::Motor, m.channel});
              // If this or the acknowledgement throws, the note above stays, and the Bus still
              // switches the motor off on closing.
              Motor(comm, m.channel, m.hub.address).enable();
              m.hub.acknowledged(comm, "the enable of " + motorName(m));
            });
          },
          "Enables the motor. The Bus disables it again when it closes.")
      .def(
          "disable",
          [](const MotorHandle& m) {
            m.hub.run([&](NUVcomm& comm) {
              Motor(comm, m.channel, m.hub.address).disable();
              m.hub.acknowledged(comm, "the disable of " + motorName(m));
              // Reached only when acknowledged() has returned. If it throws, the motor stays
              // counted as enabled and is disabled again at close. The order is the reverse of
              // enable's, and both lean towards one switch-off too many.
              m.hub.bus->noteDisabled({m.hub.address, Output::Kind::Motor, m.channel});
            });
          },
          "Disables the motor.")
      .def(
          "set_mode",
          [](const MotorHandle& m, const std::string& mode, bool floatAtZero) {
            const auto code = named(kModes, mode, "mode");
            m.hub.run([&](NUVcomm& comm) {
              // The behaviour at zero goes out with the mode each time. As float_at_zero defaults
              // to True, set_mode('velocity') after set_mode('velocity', False) makes the motor
              // float again.
              Motor(comm, m.channel, m.hub.address)
                  .setMode(code, floatAtZero ? FLOAT_AT_ZERO : BRAKE_AT_ZERO);
              m.hub.acknowledged(comm, "the mode of " + motorName(m));
            });
          },
          "mode"_a, "float_at_zero"_a = true,
          "Sets the control mode ('power', 'velocity', 'position' or 'current') and whether "
          "the motor floats (True) or brakes (False) at zero power.")
      .def(
          "set_pid",
          [](const MotorHandle& m, const std::string& loop, double p, double i, double d) {
            const auto code = named(kLoops, loop, "control loop");
            // All three are checked before anything is sent, so a bad d cannot leave p and i
            // already changed. As an example of the scale, p = 1.5 travels as 1.5 * 65536 = 98304.
            checkedCoefficient(p, "p");
            checkedCoefficient(i, "i");
            checkedCoefficient(d, "d");
            m.hub.run([&](NUVcomm& comm) {
              setMotorPIDCoefficients(comm, m.hub.address, m.channel, code, p, i, d);
              m.hub.acknowledged(comm, "the " + loop + " PID coefficients of " + motorName(m));
            });
          },
          "loop"_a, "p"_a, "i"_a, "d"_a,
          "Sets the PID coefficients (0 <= value < 65536, in steps of 1/65536) of the "
          "'velocity', 'position' or 'current' loop.")
      .def(
          "encoder",
          [](const MotorHandle& m) {
            // Readings need no acknowledged(): the value that getPosition returns is passed out
            // through run() as the result.
            return m.hub.run(
                [&](NUVcomm& comm) { return Motor(comm, m.channel, m.hub.address).getPosition(); });
          },
          "The encoder count (signed).")
      .def(
          "current",
          [](const MotorHandle& m) {
            return m.hub.run(
                [&](NUVcomm& comm) { return Motor(comm, m.channel, m.hub.address).getCurrent(); });
          },
          "The motor current in mA.")
      .def("__repr__", [](const MotorHandle& m) {
        return "<nuvhub.Motor " + std::to_string(m.channel) + " of hub " +
               std::to_string(m.hub.address) + ">";
      });
}

// Works as bindMotor does: check the number, send inside run(), then ask for the acknowledgement.
// Outputs are noted with their kind, so servo 0 and motor 0 of one hub are separate entries.
void bindServo(pyb::module_& module) {
  pyb::class_<ServoHandle>(module, "Servo", "One servo output of a hub (Hub.servo(n)).")
      .def_property_readonly("channel", [](const ServoHandle& s) { return s.channel; })
      .def(
          "set_pulse",
          [](const ServoHandle& s, const Integer& number) {
            // The limits are those of an unsigned 16-bit number, not of a servo's travel: 3000
            // passes, 65536 raises.
            const int us = checkedRange(number, 0, 65535, "pulse width");
            s.hub.run([&](NUVcomm& comm) {
              Servo(comm, s.channel, s.hub.address).setPulseWidth(us);
              s.hub.acknowledged(comm, "the pulse width of " + servoName(s));
            });
          },
          "us"_a, "Sets the pulse width in µs (0-65535; servos take about 500-2500).")
      .def(
          "set_period",
          [](const ServoHandle& s, const Integer& number) {
            // Starts at 1, unlike the pulse width, because a frame of 0 µs would have no length.
            const int us = checkedRange(number, 1, 65535, "frame period");
            s.hub.run([&](NUVcomm& comm) {
              Servo(comm, s.channel, s.hub.address).setPeriod(us);
              s.hub.acknowledged(comm, "the frame period of " + servoName(s));
            });
          },
          "us"_a, "Sets the frame period in µs (1-65535; 20000 is usual).")
      .def(
          "enable",
          [](const ServoHandle& s) {
            s.hub.run([&](NUVcomm& comm) {
              // Must stay ahead of the enable: placed after acknowledged(), it would be skipped
              // when the answer is lost, and closing would pass over a servo that may be running.
              s.hub.bus->noteEnabled({s.hub.address, Output::Kind::Servo, s.channel});
              Servo(comm, s.channel, s.hub.address).enable();
              s.hub.acknowledged(comm, "the enable of " + servoName(s));
            });
          },
          "Enables the servo output. The Bus disables it again when it closes.")
      .def(
          "disable",
          [](const ServoHandle& s) {
            s.hub.run([&](NUVcomm& comm) {
              Servo(comm, s.channel, s.hub.address).disable();
              s.hub.acknowledged(comm, "the disable of " + servoName(s));
              // An unconfirmed disable throws before this line and so leaves the servo on the
              // Bus's list.
              s.hub.bus->noteDisabled({s.hub.address, Output::Kind::Servo, s.channel});
            });
          },
          "Disables the servo output.")
      .def("__repr__", [](const ServoHandle& s) {
        return "<nuvhub.Servo " + std::to_string(s.channel) + " of hub " +
               std::to_string(s.hub.address) + ">";
      });
}

}  // namespace nuv::py
