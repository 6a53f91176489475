#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/I2CDevice.h"
#include "link/NUVcomm.h"
#include "sensors/SensorKind.h"
#include "sensors/SensorReadings.h"

namespace nuv {

// What a sensor kind does, one per row of sensors/SensorKinds.def: the probe, the readings,
// the self-test, nuvctl and the console's bus panels run a sensor through these steps only.
// Threads: the table itself is constant and any thread may read it; a step that takes a
// NUVcomm or a driver runs on the thread of that driver's NUVcomm.
struct SensorBehaviour {
  // A new driver for the sensor on `bus` of the hub at `hubAddress`; sends nothing.
  std::unique_ptr<I2CDevice> (*makeDriver)(NUVcomm& comm, std::uint8_t bus,
                                           std::uint8_t hubAddress);
  // Whether the chip that answers is this sensor. An answer that rules it out gives
  // false; a failure that tells nothing of the chip throws.
  bool (*identify)(I2CDevice& driver);
  // Brings the identified sensor up; true when it is ready to be read.
  bool (*bringUp)(I2CDevice& driver);
  // Whether `driver` is this sensor's driver.
  bool (*drives)(const I2CDevice& driver);
  // Every value of one round of reads, in the order they are shown and recorded. Throws
  // LinkError when a read fails.
  std::vector<SensorReading> (*read)(I2CDevice& driver);
  // The bus panel's readout of one round of `read`, e.g. "123mm".
  std::string (*readout)(const std::vector<SensorReading>& readings);
  // Whether the bus panel fits the readout's font to the text's length.
  bool readoutFitsFont = false;
};

// The behaviours the rows of sensors/SensorKinds.def name, each defined beside its driver.
#define NUV_SENSOR(kind, name, address, what, deviceLabel, foundText, valueLabel, behaviour, ...) \
  extern const SensorBehaviour behaviour;
#include "sensors/SensorKinds.def"
#undef NUV_SENSOR

const SensorBehaviour& sensorBehaviour(SensorKind kind);

// The sensor `driver` is the driver of; nothing when it drives none of the table.
std::optional<SensorKind> sensorDriven(const I2CDevice& driver);

// Helpers for the rows' behaviours.

// `identify` of a sensor taken as found whatever answers (the table's fallback).
inline bool alwaysThere(I2CDevice&) { return true; }

template <class Driver>
std::unique_ptr<I2CDevice> makeDriverOf(NUVcomm& comm, std::uint8_t bus, std::uint8_t hubAddress) {
  return std::make_unique<Driver>(comm, bus, hubAddress);
}

template <class Driver>
bool isDriverOf(const I2CDevice& driver) {
  return dynamic_cast<const Driver*>(&driver) != nullptr;
}

// The value of `quantity` in `readings`, as a whole number; 0 when it is not there.
long long wholeValue(const std::vector<SensorReading>& readings, std::string_view quantity);

// "1, 2, 3": the whole values of `quantities`, in that order.
std::string wholeValues(const std::vector<SensorReading>& readings,
                        std::initializer_list<std::string_view> quantities);

}  // namespace nuv
