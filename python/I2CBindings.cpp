// I2CBus: register reads and writes, and the sensor drivers.

#include <pybind11/stl.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "device/I2CCommands.h"
#include "device/I2CDevice.h"
#include "python/Bindings.h"
#include "python/Handles.h"
#include "sensors/SensorProbe.h"
#include "sensors/SensorReadings.h"

namespace nuv::py {
namespace {

namespace pyb = pybind11;
using namespace pybind11::literals;

// A transfer is packed into one UInt128, a byte to each 8 bits, so 16 is also the most that the
// shifts in read and write can hold.
constexpr int kMaxTransfer = 16;  // bytes one I2C read or write moves

// Where the probed driver is kept in the bus's device map.
constexpr const char* kSensorKey = "nuvhub";

// The bytes of a bytes, bytearray or iterable of ints (each 0 to 255).
std::vector<std::uint8_t> bytesOf(const pyb::object& data) {
  std::vector<std::uint8_t> bytes;
  if (pyb::isinstance<pyb::bytes>(data) || pyb::isinstance<pyb::bytearray>(data)) {
    const std::string text = pyb::isinstance<pyb::bytes>(data)
                                 ? std::string(data.cast<pyb::bytes>())
                                 : std::string(data.cast<pyb::bytearray>());
    // The string keeps its length, so zero bytes inside the data survive. A char that is negative
    // on this platform converts back to its byte value: -1 becomes 255.
    bytes.assign(text.begin(), text.end());
  } else {
    for (const auto& item : itemsOf(data, "data (bytes, bytearray or integers)")) {
      // This check has to precede the borrow below, because reinterpret_borrow takes the object as
      // an int without looking at its type.
      if (!pyb::isinstance<pyb::int_>(item)) throw pyb::type_error("data holds a non-integer");
      const Integer value{pyb::reinterpret_borrow<pyb::int_>(item)};
      bytes.push_back(static_cast<std::uint8_t>(checkedRange(value, 0, 255, "a data byte")));
    }
  }
  // Both input forms meet here, so empty data and a 17th byte are refused with ValueError before
  // the caller gets near the link.
  if (bytes.empty() || bytes.size() > kMaxTransfer) {
    throw pyb::value_error("an I2C write moves 1 to 16 bytes, not " + std::to_string(bytes.size()));
  }
  return bytes;
}

// The driver of `kind` on the bus, brought up by a probe unless it came up before. Throws
// NoDevice when the bus's sensor is another one or did not come up.
I2CDevice& sensorDriver(const I2CHandle& handle, NUVcomm& comm, SensorKind kind) {
  // A reference, not a copy: the sensor noted below has to stay in the bus's record for the next
  // call to find it.
  auto& probed = handle.hub.bus->probedBus(handle.hub.address, handle.channel);
  // An empty optional differs from every kind, so a bus with no sensor noted is probed, and so is
  // one where another kind is noted. After a failed probe the record is empty again and the next
  // call retries.
  if (probed.sensor != kind) {
    const auto found = probeBus(comm, *probed.channel, handle.hub.address, kSensorKey);
    probed.sensor = found.initialised ? std::optional(found.sensor) : std::nullopt;
  }
  if (probed.sensor != kind) {
    throw HubFailure(HubFailure::Kind::NoDevice,
                     "no " + std::string(sensorInfo(kind).name) + " sensor came up on I2C bus " +
                         std::to_string(handle.channel) + " of hub " +
                         std::to_string(handle.hub.address),
                     handle.hub.address);
  }
  // probeBus was given this same key, so the map is looked up only once the noted sensor matches
  // the kind asked for.
  return *probed.channel->getDevices().at(kSensorKey);
}

pyb::dict readingsOf(const std::vector<SensorReading>& readings) {
  pyb::dict values;
  for (const auto& reading : readings) values[pyb::str(reading.quantity)] = reading.value;
  return values;
}

// A sensor's readings: the number of a sensor that reads one quantity (an int when whole, as
// a distance in mm), else {quantity: value}.
pyb::object sensorValues(const I2CHandle& handle, SensorKind kind) {
  // Finding the driver and reading it share one run, so the probe, if one is needed, and the
  // reading happen in the same turn on the link. Python objects are made only after run returns.
  const auto readings = handle.hub.run(
      [&](NUVcomm& comm) { return readSensor(sensorDriver(handle, comm, kind), kind); });
  // No readings at all also takes this path and gives an empty dict.
  if (readings.size() != 1) return readingsOf(readings);
  const double value = readings.front().value;
  // 250.0 becomes the int 250, while 21.5 stays a float. The bound keeps the cast to long long in
  // range; it also turns away infinity, which equals its own trunc. NaN fails the first
  // comparison, so both end up as floats.
  if (value == std::trunc(value) && std::abs(value) < 1e15) {
    return pyb::int_(static_cast<long long>(value));
  }
  return pyb::float_(value);
}

// "0x29".
std::string chipAddressText(std::uint8_t address) {
  std::array<char, 8> text{};
  // Two digits with a leading zero, so 5 gives "0x05". The text needs five chars with its
  // terminator and fits the eight.
  std::snprintf(text.data(), text.size(), "0x%02X", address);
  return text.data();
}

// "'lumo', 'zent', 'kiro'": the table's names, quoted, in probe order.
std::string quotedSensorNames() {
  std::string names;
  for (const auto& sensor : kSensors) {
    names += (names.empty() ? "'" : ", '") + std::string(sensor.name) + "'";
  }
  return names;
}

}  // namespace

void bindI2C(pyb::module_& module) {
  pyb::tuple names(kSensors.size());
  for (std::size_t n = 0; n < kSensors.size(); ++n)
    names[n] = pyb::str(std::string(kSensors[n].name));
  module.attr("sensors") = names;
  pyb::class_<I2CHandle> i2cBus(module, "I2CBus", "One I2C bus of a hub (Hub.i2c(bus)).");
  // One call per row of the sensor table.
  for (const auto& sensor : kSensors) {
    const std::string doc =
        "Reads the " + std::string(sensor.what) + " sensor '" + std::string(sensor.name) +
        "' (chip " + chipAddressText(sensor.chipAddress) +
        ") on this bus, brought up on the first "
        "call: a sensor that reads one quantity gives its number (an int when whole), one that "
        "reads several a dict {quantity: value}. Raises NoDevice when it does not come up.";
    // The lambda outlives this loop, so it captures its own copy of the kind. The name and doc
    // strings may be temporaries, as pybind11 copies both during def.
    const SensorKind kind = sensor.kind;
    i2cBus.def(
        std::string(sensor.name).c_str(),
        [kind](const I2CHandle& b) { return sensorValues(b, kind); }, doc.c_str());
  }
  i2cBus.def_property_readonly("bus", [](const I2CHandle& b) { return b.channel; })
      .def(
          "probe",
          [](const I2CHandle& b) -> std::optional<std::string> {
            const auto sensor = b.hub.run([&](NUVcomm& comm) {
              // Unlike the sensor calls, this probes even when a sensor is already noted, and
              // overwrites the note with the result. A sensor that was found but not initialised
              // counts as none, so the next sensor call probes afresh.
              auto& probed = b.hub.bus->probedBus(b.hub.address, b.channel);
              const auto found = probeBus(comm, *probed.channel, b.hub.address, kSensorKey);
              probed.sensor = found.initialised ? std::optional(found.sensor) : std::nullopt;
              return probed.sensor;
            });
            if (!sensor) return std::nullopt;
            return std::string(sensorInfo(*sensor).name);
          },
          ("Looks for the known sensors, in the order " + quotedSensorNames() +
           ", and brings up the first one found: its name, or None when none came up.")
              .c_str())
      .def(
          "read",
          [](const I2CHandle& b, const Integer& deviceNumber, const Integer& registerNumber,
             const Integer& countNumber) {
            // All three numbers are checked before the link is used, which also makes the
            // narrowing casts to uint8_t below lossless.
            const int device = checkedRange(deviceNumber, 0, 127, "device address");
            const int reg = checkedRange(registerNumber, 0, 255, "register");
            const int count = checkedRange(countNumber, 1, kMaxTransfer, "byte count");
            const auto bytes = b.hub.run([&](NUVcomm& comm) {
              I2CDevice chip(comm, b.channel, b.hub.address, static_cast<std::uint8_t>(device));
              // The read further down names no register, so the index must be written first, and
              // its acknowledgement is checked before any data is asked for.
              chip.writeByte(static_cast<std::uint8_t>(reg));
              b.hub.acknowledged(comm, "the register select of " + chip.describe());
              const UInt128 value = chip.readMultipleBytes(static_cast<std::uint8_t>(count));
              std::string bytes;
              // The first byte read sits in the lowest 8 bits: with count 2, a value of 0x0201
              // gives the bytes 01 02.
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
          [](const I2CHandle& b, const Integer& deviceNumber, const pyb::object& data) {
            const int device = checkedRange(deviceNumber, 0, 127, "device address");
            const auto bytes = bytesOf(data);
            b.hub.run([&](NUVcomm& comm) {
              UInt128 value = 0;
              for (std::size_t k = 0; k < bytes.size(); ++k) {
                // Byte k goes to bits 8k and up, the mirror of read: 0x10, 0x2A packs to 0x2A10.
                // The cast comes before the shift because a byte promotes only to int, too narrow
                // from the fifth byte on.
                value |= static_cast<UInt128>(bytes[k]) << (8 * k);
              }
              I2CDevice chip(comm, b.channel, b.hub.address, static_cast<std::uint8_t>(device));
              chip.writeMultipleBytes(static_cast<std::uint8_t>(bytes.size()), value);
              b.hub.acknowledged(comm, "the I2C write to " + chip.describe());
              // The hub's acknowledgement says nothing of the chip, so the write's status is
              // queried separately; anything but 0 is raised as NoDevice.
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
      .def("__repr__", [](const I2CHandle& b) {
        return "<nuvhub.I2CBus " + std::to_string(b.channel) + " of hub " +
               std::to_string(b.hub.address) + ">";
      });
}

}  // namespace nuv::py
