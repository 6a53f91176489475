// The hub and its channels: Hub, Motor, Servo, DigitalPin, AnalogChannel, I2CBus.

#include <pybind11/stl.h>

#include <map>
#include <string>

#include "device/I2CCommands.h"
#include "device/IMU.h"
#include "device/NUVADC.h"
#include "device/NUVDIO.h"
#include "device/NUVModule.h"
#include "device/NUVMotor.h"
#include "device/NUVServo.h"
#include "protocol/NUVmessages.h"
#include "python/Bindings.h"
#include "python/Handles.h"
#include "python/SelfTestBinding.h"
#include "sensors/SensorProbe.h"
#include "sensors/SensorReadings.h"

namespace nuv::py {
namespace {

namespace pyb = pybind11;
using namespace pybind11::literals;

// Turns Python calls on a hub and its channels into exchanges on the bus. A Hub makes channel
// handles that hold a copy of the hub handle and a checked channel number, so making one costs no
// traffic. A call checks its arguments first, then enters hub.run with a lambda that builds a
// short-lived device object on the link; after a command, acknowledged() raises if the hub did not
// confirm it. What must outlast a call is kept in the Bus: the enabled outputs, the hubs whose IMU
// is up and the sensor found on each I2C bus. Python results are built after run returns.
constexpr int kMaxTransfer = 16;  // bytes one I2C read or write moves

// Where the probed driver is kept in the bus's device map.
constexpr const char* kSensorKey = "nuvhub";

// The keys are the words Python callers pass to set_mode. The map sorts them, so an error message
// lists them alphabetically, not in the order written here.
const std::map<std::string, std::uint8_t> kModes{{"power", MODE_CONSTANT_POWER},
                                                 {"velocity", MODE_CONSTANT_VELOCITY},
                                                 {"position", MODE_POSITION_TARGET},
                                                 {"current", MODE_CONSTANT_CURRENT}};
// The modes that take PID coefficients here. 'power' is left out, so set_pid('power', ...) raises
// ValueError before anything is sent.
const std::map<std::string, std::uint8_t> kLoops{{"velocity", MODE_CONSTANT_VELOCITY},
                                                 {"position", MODE_POSITION_TARGET},
                                                 {"current", MODE_CONSTANT_CURRENT}};

// Looks the name up by exact, case-sensitive match and otherwise raises ValueError with the
// accepted names. Asking kLoops for 'power' gives "control loop 'power' is not one of 'current',
// 'position', 'velocity'".
std::uint8_t named(const std::map<std::string, std::uint8_t>& names, const std::string& name,
                   const char* what) {
  const auto found = names.find(name);
  if (found != names.end()) return found->second;
  std::string known;
  for (const auto& [key, value] : names) known += (known.empty() ? "'" : ", '") + key + "'";
  throw pyb::value_error(std::string(what) + " '" + name + "' is not one of " + known);
}

// A PID coefficient travels as an unsigned 32-bit field holding coefficient * 65536.
double checkedCoefficient(double value, const char* name) {
  // Written as a negated condition so that NaN, for which both comparisons are false, is refused
  // too. The upper bound is exclusive because 65536 * 65536 is 2^32, one more than the 32-bit
  // field holds; 1.5 travels as 98304.
  if (!(value >= 0 && value < 65536)) {
    throw pyb::value_error(std::string("PID coefficient ") + name + " = " + std::to_string(value) +
                           " is outside 0 <= value < 65536");
  }
  return value;
}

// These three names end up in the text given to acknowledged(), as in "the power of motor 2".
// std::to_string promotes the one-byte channel to int, so it prints digits and not a character.
std::string motorName(const MotorHandle& motor) { return "motor " + std::to_string(motor.channel); }
std::string servoName(const ServoHandle& servo) { return "servo " + std::to_string(servo.channel); }
std::string pinName(const DioHandle& pin) { return "pin " + std::to_string(pin.channel); }

// The bytes of a bytes, bytearray or sequence of ints (each 0 to 255).
std::vector<std::uint8_t> bytesOf(const pyb::object& data) {
  std::vector<std::uint8_t> bytes;
  if (pyb::isinstance<pyb::bytes>(data) || pyb::isinstance<pyb::bytearray>(data)) {
    // The conversion to std::string goes by length, not up to a terminator, so zero bytes inside
    // the data are kept.
    const std::string text = pyb::isinstance<pyb::bytes>(data)
                                 ? std::string(data.cast<pyb::bytes>())
                                 : std::string(data.cast<pyb::bytearray>());
    bytes.assign(text.begin(), text.end());
  } else if (pyb::isinstance<pyb::list>(data) || pyb::isinstance<pyb::tuple>(data)) {
    for (const auto item : data) {
      // Refuses floats and strings inside the list instead of converting them. A Python bool is a
      // subclass of int and passes as 0 or 1.
      if (!pyb::isinstance<pyb::int_>(item)) throw pyb::type_error("data holds a non-integer");
      const int value = item.cast<int>();
      bytes.push_back(static_cast<std::uint8_t>(checkedRange(value, 0, 255, "a data byte")));
    }
  } else {
    throw pyb::type_error("data must be bytes, bytearray or a list of integers, not " +
                          std::string(pyb::str(data.get_type().attr("__name__"))));
  }
  // Checked once for both kinds of input. Sixteen bytes are also what the UInt128 that carries the
  // data can hold, and the message spells the limit out, so a change of kMaxTransfer has to reach
  // both.
  if (bytes.empty() || bytes.size() > kMaxTransfer) {
    throw pyb::value_error("an I2C write moves 1 to 16 bytes, not " + std::to_string(bytes.size()));
  }
  return bytes;
}

// The driver of `kind` on the bus, brought up by a probe unless it came up before. Throws
// NoDevice when the bus's sensor is another one or did not come up.
I2CDevice& sensorDriver(const I2CHandle& handle, NUVcomm& comm, SensorKind kind) {
  // A reference into the Bus's record for this hub and I2C bus, so what is stored in probed.sensor
  // below is still there on the next call.
  auto& probed = handle.hub.bus->probedBus(handle.hub.address, handle.channel);
  // An empty optional differs from every kind, so a bus not probed yet is probed here, and so is
  // one whose last probe found another sensor. When the wanted sensor is already up, the call goes
  // straight to the driver.
  if (probed.sensor != kind) {
    const auto found = probeBus(comm, *probed.channel, handle.hub.address, kSensorKey);
    // A sensor that was found but did not initialise is stored as none, which makes the next call
    // probe again instead of reading a chip that is not ready.
    probed.sensor = found.initialised ? std::optional(found.sensor) : std::nullopt;
  }
  // The second test judges the fresh probe. If kiro() is called on a bus where the probe brings up
  // a Zent, the record says Zent and the call raises NoDevice.
  if (probed.sensor != kind) {
    throw HubFailure(HubFailure::Kind::NoDevice,
                     "no " + std::string(sensorInfo(kind).name) + " sensor came up on I2C bus " +
                         std::to_string(handle.channel) + " of hub " +
                         std::to_string(handle.hub.address),
                     handle.hub.address);
  }
  // The driver stays owned by the channel's device map, and a later probe works on that same map,
  // so use the reference within the run call that obtained it and do not store it.
  return *probed.channel->getDevices().at(kSensorKey);
}

pyb::dict readingsOf(const std::vector<SensorReading>& readings) {
  pyb::dict values;
  // The quantity names become the dict keys seen in Python. Should a quantity occur twice, the
  // later value replaces the earlier one.
  for (const auto& reading : readings) values[pyb::str(reading.quantity)] = reading.value;
  return values;
}

// Probing and reading share one run call, so no other thread's call can come between them. The
// readings leave it as C++ values and become a dict only afterwards, because Python objects may be
// created only while the GIL is held.
pyb::dict sensorValues(const I2CHandle& handle, SensorKind kind) {
  const auto readings = handle.hub.run(
      [&](NUVcomm& comm) { return readSensor(sensorDriver(handle, comm, kind), kind); });
  return readingsOf(readings);
}

struct ImuReading {
  double heading;
  double roll;
  double pitch;
  std::tuple<double, double, double> gravity;
};

// The lambdas passed to run capture by reference, which works because run hands back their result
// before the enclosing call returns. Keep that in mind before storing such a lambda anywhere.
void bindHub(pyb::module_& module) {
  pyb::class_<HubHandle>(module, "Hub",
                         "One hub on the bus, by address (Bus.hub()). Every call is one or a "
                         "few exchanges with the hub and raises nuvhub.Error when the hub does "
                         "not confirm it.")
      .def_property_readonly(
          "address", [](const HubHandle& hub) { return hub.address; }, "The hub's bus address.")
      .def(
          "version",
          [](const HubHandle& hub) {
            return hub.run([&](NUVcomm& comm) { return readVersionText(comm, hub.address); });
          },
          "The hub's firmware version text.")
      .def(
          "keep_alive",
          [](const HubHandle& hub) {
            hub.run([&](NUVcomm& comm) {
              comm.keepAlive(hub.address);
              // acknowledged() is given only the link and a text, so it can judge only what the
              // link holds at that moment. It has to follow its command directly, with no other
              // exchange in between.
              hub.acknowledged(comm, "the keep-alive");
            });
          },
          "Sends a KeepAlive; raises unless the hub acknowledges it.")
      .def(
          "status",
          [](const HubHandle& hub) {
            const auto [status, alerts] = hub.run([&](NUVcomm& comm) {
              GetModuleStatus message;
              // Asks the hub to clear the status as it is read, so a bit reported by this call is
              // not a standing state to poll: a second call shows only what was raised since.
              message.payload.clearStatus = 1;
              return comm.ask<GetModuleStatus_RSP>(message, hub.address, [](const auto& answer) {
                // Copies both words out as plain ints while the answer is at hand; the dict is
                // made after run. A motor_alerts value of 5, for example, has bits 0 and 2 set and
                // means motors 0 and 2.
                return std::pair{static_cast<int>(answer.statusWord.toInt()),
                                 static_cast<int>(answer.motorAlerts.toInt())};
              });
            });
            return pyb::dict("status"_a = status, "motor_alerts"_a = alerts);
          },
          "Reads (and clears) the module status: {'status': bits, 'motor_alerts': bit n = motor "
          "n went over its alert level}.")
      .def(
          "motor",
          [](const HubHandle& hub, int n) {
            // The inner braces fill the part that channel handles share, a copy of the hub handle
            // and the channel. The check precedes the cast because -1 would otherwise turn into
            // channel 255.
            return MotorHandle{
                {hub, static_cast<std::uint8_t>(checkedRange(n, 0, 3, "motor channel"))}};
          },
          "n"_a, "Motor channel n (0-3). Sends nothing.")
      .def(
          "servo",
          [](const HubHandle& hub, int n) {
            return ServoHandle{
                {hub, static_cast<std::uint8_t>(checkedRange(n, 0, 5, "servo channel"))}};
          },
          "n"_a, "Servo channel n (0-5). Sends nothing.")
      .def(
          "dio",
          [](const HubHandle& hub, int n) {
            return DioHandle{
                {hub, static_cast<std::uint8_t>(checkedRange(n, 0, 7, "digital pin"))}};
          },
          "n"_a, "Digital pin n (0-7). Sends nothing.")
      .def(
          "adc",
          [](const HubHandle& hub, int n) {
            return AdcHandle{
                {hub, static_cast<std::uint8_t>(checkedRange(n, 0, 14, "ADC channel"))}};
          },
          "n"_a,
          "ADC channel n: 0-3 the analog inputs (mV), 4-14 the monitors (currents in mA, "
          "voltages in mV, 14 the controller temperature). Sends nothing.")
      .def(
          "i2c",
          [](const HubHandle& hub, int bus) {
            // The I2C bus number is stored in the same channel field as a motor or pin number;
            // Python sees it again as I2CBus.bus.
            return I2CHandle{{hub, static_cast<std::uint8_t>(checkedRange(bus, 0, 3, "I2C bus"))}};
          },
          "bus"_a, "I2C bus 0-3. Sends nothing.")
      .def(
          "imu",
          [](const HubHandle& hub) {
            return hub.run([&](NUVcomm& comm) {
              // The IMU object lives for this call only. That the chip was brought up is
              // remembered in the Bus's imusReady() set, by hub address, so later calls skip the
              // bring-up even through another Hub object.
              IMU imu(comm, 0, hub.address);
              auto& ready = hub.bus->imusReady();
              if (!ready.contains(hub.address)) {
                imu.initSensor();
                // Inserted only after initSensor() has returned. If that throws, the hub stays out
                // of the set and the next call tries the bring-up again.
                ready.insert(hub.address);
              }
              const auto euler = imu.getAllEuler();
              // Fetched by a separate call after the angles, so the two parts of a reading are not
              // taken at exactly the same instant.
              const auto gravity = imu.getGravity();
              return ImuReading{
                  euler.heading, euler.roll, euler.pitch, {gravity.x, gravity.y, gravity.z}};
            });
          },
          "Reads the hub's IMU (bus 0), bringing it up on the first call: heading, roll and "
          "pitch in degrees, gravity (x, y, z) in m/s².")
      .def("selftest", &runHubSelfTest, "motors"_a = false, "power"_a = 8000,
           "limits"_a = pyb::none(), "on_check"_a = pyb::none(), kSelfTestDoc)
      .def("__repr__", [](const HubHandle& hub) {
        return "<nuvhub.Hub " + std::to_string(hub.address) + " on " + hub.bus->port() + ">";
      });

  pyb::class_<ImuReading>(module, "ImuReading", "One reading of a hub's IMU.")
      .def_readonly("heading", &ImuReading::heading, "Degrees.")
      .def_readonly("roll", &ImuReading::roll, "Degrees.")
      .def_readonly("pitch", &ImuReading::pitch, "Degrees.")
      .def_readonly("gravity", &ImuReading::gravity, "(x, y, z) in m/s².")
      .def("__repr__", [](const ImuReading& r) {
        // Shows the three angles only; gravity has to be read from its own attribute.
        return "ImuReading(heading=" + std::to_string(r.heading) +
               ", roll=" + std::to_string(r.roll) + ", pitch=" + std::to_string(r.pitch) + ")";
      });
}

// The setters and switches share one pattern: check the arguments, enter run, send through a
// temporary Motor, then call acknowledged(). The enable and disable calls also keep the Bus's list
// of enabled outputs up to date, which decides what is switched off when the Bus closes.
void bindMotor(pyb::module_& module) {
  pyb::class_<MotorHandle>(module, "Motor", "One DC motor channel of a hub (Hub.motor(n)).")
      .def_property_readonly("channel", [](const MotorHandle& m) { return m.channel; })
      .def(
          "set_power",
          [](const MotorHandle& m, int power) {
            // Called for its exception only. The limits are those of a signed 16-bit number, and a
            // value outside them raises before the call waits for its turn on the link.
            checkedRange(power, -32768, 32767, "motor power");
            m.hub.run([&](NUVcomm& comm) {
              Motor(comm, m.channel, m.hub.address).setPower(power);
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
              Motor(comm, m.channel, m.hub.address).enable();
              // If this raises, the note made above stays, so the Bus still counts the motor as
              // enabled and disables it on closing.
              m.hub.acknowledged(comm, "the enable of " + motorName(m));
            });
          },
          "Enables the motor. The Bus disables it again when it closes.")
      .def(
          "disable",
          [](const MotorHandle& m) {
            m.hub.run([&](NUVcomm& comm) {
              // The reverse order of enable: the motor is struck off the Bus's list only after the
              // hub confirmed the disable. If acknowledged() throws, it stays listed and closing
              // tries again.
              Motor(comm, m.channel, m.hub.address).disable();
              m.hub.acknowledged(comm, "the disable of " + motorName(m));
              m.hub.bus->noteDisabled({m.hub.address, Output::Kind::Motor, m.channel});
            });
          },
          "Disables the motor.")
      .def(
          "set_mode",
          [](const MotorHandle& m, const std::string& mode, bool floatAtZero) {
            const auto code = named(kModes, mode, "mode");
            m.hub.run([&](NUVcomm& comm) {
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
            // The three checks run before the exchange, so one bad coefficient leaves the loop's
            // settings untouched.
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
            // A query needs no acknowledged() call: the result is the hub's answer itself.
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

void bindServo(pyb::module_& module) {
  pyb::class_<ServoHandle>(module, "Servo", "One servo output of a hub (Hub.servo(n)).")
      .def_property_readonly("channel", [](const ServoHandle& s) { return s.channel; })
      .def(
          "set_pulse",
          [](const ServoHandle& s, int us) {
            // Admits the full unsigned 16-bit range, including 0. The 500-2500 µs that servos
            // usually take is advice in the docstring and is not enforced.
            checkedRange(us, 0, 65535, "pulse width");
            s.hub.run([&](NUVcomm& comm) {
              Servo(comm, s.channel, s.hub.address).setPulseWidth(us);
              s.hub.acknowledged(comm, "the pulse width of " + servoName(s));
            });
          },
          "us"_a, "Sets the pulse width in µs (0-65535; servos take about 500-2500).")
      .def(
          "set_period",
          [](const ServoHandle& s, int us) {
            // Starts at 1, unlike the pulse width, so a frame period of zero is refused.
            checkedRange(us, 1, 65535, "frame period");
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
              // Noted before the command goes out, as for a motor, so an enable whose answer is
              // lost is still undone on closing.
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
              // Reached only when the disable was confirmed; otherwise the servo stays on the list
              // of outputs to switch off.
              s.hub.bus->noteDisabled({s.hub.address, Output::Kind::Servo, s.channel});
            });
          },
          "Disables the servo output.")
      .def("__repr__", [](const ServoHandle& s) {
        return "<nuvhub.Servo " + std::to_string(s.channel) + " of hub " +
               std::to_string(s.hub.address) + ">";
      });
}

void bindPins(pyb::module_& module) {
  pyb::class_<DioHandle>(module, "DigitalPin", "One digital pin of a hub (Hub.dio(n)).")
      .def_property_readonly("channel", [](const DioHandle& p) { return p.channel; })
      .def(
          "set_output",
          [](const DioHandle& p, const pyb::object& output) {
            // With a plain bool parameter pybind11 would also convert values such as 1 or None.
            // Taking the raw object and testing for a real bool makes set_output(1) a TypeError,
            // so a pin level passed by mistake does not change the direction.
            if (!PyBool_Check(output.ptr()))
              throw pyb::type_error("set_output takes True or False");
            // The Python object is read here and not in the lambda, so that run works with a plain
            // C++ value.
            const bool isOutput = output.cast<bool>();
            p.hub.run([&](NUVcomm& comm) {
              DIOPin pin(comm, p.channel, p.hub.address);
              if (isOutput) {
                pin.setAsOutput();
              } else {
                pin.setAsInput();
              }
              p.hub.acknowledged(comm, "the direction of " + pinName(p));
            });
          },
          "output"_a, "Makes the pin an output (True) or an input (False).")
      .def(
          "write",
          [](const DioHandle& p, int level) {
            // Raises ValueError for a level such as 2 instead of treating it as high. The pin's
            // direction is not checked here; that is up to the caller.
            checkedRange(level, 0, 1, "pin level");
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

void bindI2C(pyb::module_& module) {
  pyb::class_<I2CHandle>(module, "I2CBus", "One I2C bus of a hub (Hub.i2c(bus)).")
      .def_property_readonly("bus", [](const I2CHandle& b) { return b.channel; })
      .def(
          "probe",
          [](const I2CHandle& b) -> std::optional<std::string> {
            const auto sensor = b.hub.run([&](NUVcomm& comm) {
              // Probes on each call, even when a sensor is already known, unlike the sensor
              // readers. The result goes into the same record they use, so after probe() returned
              // 'zent' a call of zent() reads without another probe.
              auto& probed = b.hub.bus->probedBus(b.hub.address, b.channel);
              const auto found = probeBus(comm, *probed.channel, b.hub.address, kSensorKey);
              probed.sensor = found.initialised ? std::optional(found.sensor) : std::nullopt;
              return probed.sensor;
            });
            if (!sensor) return std::nullopt;
            return std::string(sensorInfo(*sensor).name);
          },
          "Looks for the known sensors, in the order 'lumo', 'zent', 'kiro', and brings up "
          "the first one found: its name, or None when none came up.")
      .def(
          "read",
          [](const I2CHandle& b, int device, int reg, int count) {
            checkedRange(device, 0, 127, "device address");
            checkedRange(reg, 0, 255, "register");
            checkedRange(count, 1, kMaxTransfer, "byte count");
            const auto bytes = b.hub.run([&](NUVcomm& comm) {
              I2CDevice chip(comm, b.channel, b.hub.address, static_cast<std::uint8_t>(device));
              // Selecting the register and reading from it are two steps on the chip. Both happen
              // inside one run call, so another thread cannot select a different register in
              // between.
              chip.writeByte(static_cast<std::uint8_t>(reg));
              b.hub.acknowledged(comm, "the register select of " + chip.describe());
              const UInt128 value = chip.readMultipleBytes(static_cast<std::uint8_t>(count));
              std::string bytes;
              // The first byte read sits in the lowest eight bits, so the loop unpacks from the
              // low end: with count 2 a value of 0x0201 gives the bytes 01 02. As count is at most
              // 16, the largest shift is 120 bits.
              for (int k = 0; k < count; ++k) bytes.push_back(static_cast<char>(value >> (8 * k)));
              return bytes;
            });
            return pyb::bytes(bytes);
          },
          "device"_a, "register"_a, "count"_a,
          "Reads count (1-16) bytes from register `register` of the chip at 7-bit address "
          "`device`. Raises NoDevice when no chip answers there.")
      .def(
          "write",
          [](const I2CHandle& b, int device, const pyb::object& data) {
            checkedRange(device, 0, 127, "device address");
            // Done before run because it walks Python objects, which needs the GIL, and so that
            // bad data raises before the link is used.
            const auto bytes = bytesOf(data);
            b.hub.run([&](NUVcomm& comm) {
              UInt128 value = 0;
              for (std::size_t k = 0; k < bytes.size(); ++k) {
                // Packs the first byte lowest, the mirror image of read: [0x10, 0x2A] becomes
                // 0x2A10. The cast must come before the shift, since a byte is promoted only to
                // int and the last shift can be 120 bits.
                value |= static_cast<UInt128>(bytes[k]) << (8 * k);
              }
              I2CDevice chip(comm, b.channel, b.hub.address, static_cast<std::uint8_t>(device));
              chip.writeMultipleBytes(static_cast<std::uint8_t>(bytes.size()), value);
              b.hub.acknowledged(comm, "the I2C write to " + chip.describe());
              // The acknowledgement above shows only that the hub accepted the command. Whether
              // the chip took the bytes comes from this separate status query, and a status other
              // than 0 is raised as NoDevice.
              const auto status = i2cWriteStatusQuery(comm, b.hub.address, b.channel).first;
              if (status != 0) {
                throw HubFailure(HubFailure::Kind::NoDevice,
                                 "no device at " + chip.describe() + " (I2C status " +
                                     std::to_string(status) + ")",
                                 b.hub.address);
              }
            });
          },
          "device"_a, "data"_a,
          "Writes 1-16 bytes (bytes, bytearray or a list of ints) to the chip at `device` in "
          "one transaction; the first is usually a register index. Raises NoDevice when no "
          "chip took them.")
      .def(
          "lumo",
          [](const I2CHandle& b) {
            // The cast to int drops any fraction instead of rounding, so 123.9 would be returned
            // as 123.
            return static_cast<int>(sensorValues(b, SensorKind::Lumo)["distance"].cast<double>());
          },
          "The distance in mm from the Lumo distance sensor on this bus (brought up on the "
          "first call). Raises NoDevice when it does not come up.")
      .def(
          "zent", [](const I2CHandle& b) { return sensorValues(b, SensorKind::Zent); },
          "The Zent colour sensor's counts: {'red', 'green', 'blue', 'clear', 'infrared', "
          "'proximity'}.")
      .def(
          "kiro", [](const I2CHandle& b) { return sensorValues(b, SensorKind::Kiro); },
          "The Kiro colour sensor's counts: {'red', 'green', 'blue', 'clear', 'proximity'}.")
      .def("__repr__", [](const I2CHandle& b) {
        return "<nuvhub.I2CBus " + std::to_string(b.channel) + " of hub " +
               std::to_string(b.hub.address) + ">";
      });
}

}  // namespace

// Both limits are allowed values, and the value is returned unchanged so that a check can sit
// inside a cast. Channel 4 of a motor gives "motor channel 4 is outside 0 to 3". It stands outside
// the unnamed namespace because the Bus bindings use it too.
int checkedRange(int value, int min, int max, const char* what) {
  if (value < min || value > max) {
    throw pyb::value_error(std::string(what) + " " + std::to_string(value) + " is outside " +
                           std::to_string(min) + " to " + std::to_string(max));
  }
  return value;
}

// The order of these calls does not affect results, as pybind11 looks up a returned type when the
// call happens. Each is needed, though: without bindServo, hub.servo(0) would fail with a
// TypeError for an unregistered type.
void bindDevices(pyb::module_& module) {
  bindHub(module);
  bindMotor(module);
  bindServo(module);
  bindPins(module);
  bindI2C(module);
}

}  // namespace nuv::py
