/*
 * Links a sensor kind to its set of function pointers, finds the kind again from a live driver,
 * and rounds readings for the readouts. The pointer array and kSensors expand the same table, so
 * one enumerator indexes both.
 */
#include "sensors/SensorBehaviour.h"

#include <array>
#include <cmath>

namespace nuv {
namespace {

// The behaviour of each row, in table order.
const std::array<const SensorBehaviour*, kSensors.size()> kBehaviours{
#define NUV_SENSOR(kind, name, address, what, deviceLabel, foundText, valueLabel, behaviour, ...) \
  &behaviour,
#include "sensors/SensorKinds.def"
#undef NUV_SENSOR
};

}  // namespace

const SensorBehaviour& sensorBehaviour(SensorKind kind) {
  // Unchecked index: `kind` must be an enumerator of the table.
  return *kBehaviours[static_cast<std::size_t>(kind)];
}

std::optional<SensorKind> sensorDriven(const I2CDevice& driver) {
  for (const auto& sensor : kSensors) {
    if (sensorBehaviour(sensor.kind).drives(driver)) return sensor.kind;
  }
  return std::nullopt;
}

long long wholeValue(const std::vector<SensorReading>& readings, std::string_view quantity) {
  for (const auto& reading : readings) {
    // The first match wins, and halves round away from zero: 2.5 gives 3, -2.5 gives -3.
    if (reading.quantity == quantity) return std::llround(reading.value);
  }
  return 0;
}

std::string wholeValues(const std::vector<SensorReading>& readings,
                        std::initializer_list<std::string_view> quantities) {
  std::string text;
  for (const auto quantity : quantities) {
    if (!text.empty()) text += ", ";
    text += std::to_string(wholeValue(readings, quantity));
  }
  return text;
}

}  // namespace nuv
