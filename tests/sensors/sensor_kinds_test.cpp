// Every sensor of the table against a simulated hub that carries its chip: the probe
// finds it and brings it up, a round of reads gives its values, and the readout the
// console shows is made of those values.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <regex>
#include <set>
#include <string>

#include "device/I2CChannel.h"
#include "sensors/SensorBehaviour.h"
#include "sensors/SensorProbe.h"
#include "sensors/SensorReadings.h"
#include "sim/i2c/ChipKind.h"
#include "tests/sensors/SensorBench.h"

namespace nuv {

// Test names and messages name the sensor.
void PrintTo(const SensorInfo& sensor, std::ostream* out) { *out << sensor.name; }

namespace {

constexpr std::uint8_t kBus = 1;
constexpr const char* kKey = "0COL1";

sim::ChipKind chipOf(SensorKind sensor) { return static_cast<sim::ChipKind>(sensor); }

// The whole numbers a readout shows, in order.
std::vector<long long> numbersIn(const std::string& text) {
  std::vector<long long> numbers;
  const std::regex number("-?[0-9]+");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), number);
       it != std::sregex_iterator(); ++it) {
    numbers.push_back(std::stoll(it->str()));
  }
  return numbers;
}

class EverySensor : public test::SensorBench, public testing::WithParamInterface<SensorInfo> {
 protected:
  EverySensor() : SensorBench({{kBus, chipOf(GetParam().kind)}}) {}

  I2CChannel channel{comm, kBus, kHub};
};

TEST_P(EverySensor, IsFoundBroughtUpReadAndShown) {
  const SensorInfo& sensor = GetParam();

  const BusProbe probe = probeBus(comm, channel, kHub, kKey);

  ASSERT_EQ(probe.sensor, sensor.kind);
  ASSERT_TRUE(probe.initialised);
  ASSERT_EQ(probe.storedSensor, sensor.kind);
  I2CDevice& driver = *channel.getDevices().at(kKey);
  EXPECT_TRUE(sensorBehaviour(sensor.kind).drives(driver));

  const auto readings = readSensor(driver, sensor.kind);
  ASSERT_FALSE(readings.empty());
  std::set<std::string> quantities;
  for (const auto& reading : readings) {
    EXPECT_TRUE(quantities.insert(reading.quantity).second) << reading.quantity << " twice";
    EXPECT_FALSE(reading.unit.empty()) << reading.quantity;
    EXPECT_TRUE(std::isfinite(reading.value)) << reading.quantity;
  }

  // Every number of the readout is one of the values read.
  const std::string readout = sensorReadout(sensor.kind, readings);
  const auto shown = numbersIn(readout);
  ASSERT_FALSE(shown.empty()) << readout;
  for (const long long number : shown) {
    EXPECT_TRUE(std::any_of(readings.begin(), readings.end(),
                            [&](const auto& r) { return std::llround(r.value) == number; }))
        << number << " of \"" << readout << "\" was not read";
  }
}

TEST_P(EverySensor, TheSimulatorKnowsItsChipByNameAndAddress) {
  const SensorInfo& sensor = GetParam();
  EXPECT_EQ(sim::chipKindFromName(sensor.name), chipOf(sensor.kind));
  EXPECT_EQ(sim::chipAddress(chipOf(sensor.kind)), sensor.chipAddress);
  EXPECT_NE(sim::makeChip(chipOf(sensor.kind)), nullptr);
}

TEST_P(EverySensor, NoOtherSensorDrivesItsDriver) {
  const SensorInfo& sensor = GetParam();
  const auto driver = sensorBehaviour(sensor.kind).makeDriver(comm, kBus, kHub);
  EXPECT_EQ(sensorDriven(*driver), sensor.kind);
}

INSTANTIATE_TEST_SUITE_P(Table, EverySensor, testing::ValuesIn(kSensors),
                         [](const auto& info) { return std::string(info.param.name); });

// A bus with no chip: every sensor is looked for, and the last one, taken as found
// whatever answers, is left stored but not up.
class EmptyBus : public test::SensorBench {
 protected:
  EmptyBus() : SensorBench({}) {}
};

TEST_F(EmptyBus, EndsInTheFallbackNotInitialised) {
  I2CChannel channel{comm, kBus, kHub};
  const BusProbe probe = probeBus(comm, channel, kHub, kKey);
  EXPECT_EQ(probe.sensor, kSensors.back().kind);
  EXPECT_FALSE(probe.initialised);
  EXPECT_EQ(probe.storedSensor, kSensors.back().kind);
}

}  // namespace
}  // namespace nuv
