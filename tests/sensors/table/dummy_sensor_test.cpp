// A sensor added to the table by its row alone (DummyRow.def, compiled in for this
// program) and its driver and behaviour: the probe looks for it in its row's place,
// brings it up and stores it, a round of reads and the readout come from its behaviour,
// and the names every program lists include it. Over a scripted hub.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/I2CChannel.h"
#include "protocol/NUVmessages.h"
#include "sensors/SensorBehaviour.h"
#include "sensors/SensorProbe.h"
#include "sensors/SensorReadings.h"
#include "tests/device/FakeChip.h"
#include "tests/sensors/table/DummySensor.h"

namespace nuv {
namespace {

using test::DummySensor;
using test::FakeChip;
using test::FakeHub;

constexpr int kHub = 2;
constexpr std::uint8_t kBus = 3;
constexpr const char* kKey = "0COL3";

// The slave addresses of the I2C transactions sent, in order, each once per run.
std::vector<int> slavesInOrder(const std::vector<FakeHub::Sent>& sent) {
  std::vector<int> slaves;
  for (const auto& packet : sent) {
    if (packet.name.rfind("I2C", 0) != 0 || packet.name.find("Query") != std::string::npos)
      continue;
    const int slave = packet.payload.at(1);
    if (slaves.empty() || slaves.back() != slave) slaves.push_back(slave);
  }
  return slaves;
}

class DummySensorRow : public testing::Test {
 protected:
  DummySensorRow() {
    chip.registers[DummySensor::kIdentityRegister] = DummySensor::kIdentity;
    chip.registers[DummySensor::kLevelRegister] = 0x34;
    chip.registers[DummySensor::kLevelRegister + 1] = 0x12;
  }

  FakeHub hub;
  // Answers every slave address: the sensors looked for before the dummy find other
  // identities there.
  FakeChip chip{hub};
  I2CChannel channel{hub.comm(), kBus, kHub};
};

TEST_F(DummySensorRow, StandsInTheTableAheadOfTheFallback) {
  ASSERT_EQ(kSensors.size(), 4u);
  EXPECT_EQ(kSensors[2].kind, SensorKind::Dummy);
  EXPECT_EQ(kSensors.back().kind, SensorKind::Kiro);
  EXPECT_EQ(sensorNames(), "lumo, zent, dummy, kiro");
  EXPECT_EQ(sensorKindNamed("dummy"), SensorKind::Dummy);
  EXPECT_EQ(sensorInfo(SensorKind::Dummy).chipAddress, DummySensor::kAddress);
}

TEST_F(DummySensorRow, ProbeFindsItAfterTheSensorsAboveItAndBringsItUp) {
  const BusProbe probe = probeBus(hub.comm(), channel, kHub, kKey);

  EXPECT_EQ(probe.sensor, SensorKind::Dummy);
  EXPECT_TRUE(probe.initialised);
  EXPECT_EQ(probe.storedSensor, SensorKind::Dummy);
  EXPECT_EQ(channel.getDevices().at(kKey)->getType(), "DummySensor");
  EXPECT_EQ(chip.registers[DummySensor::kControlRegister], 1);
  EXPECT_THAT(
      slavesInOrder(hub.sent()),
      testing::ElementsAre(sensorInfo(SensorKind::Lumo).chipAddress,
                           sensorInfo(SensorKind::Zent).chipAddress, DummySensor::kAddress));
}

TEST_F(DummySensorRow, ReadsAndWordsItsReadoutThroughItsBehaviour) {
  ASSERT_TRUE(probeBus(hub.comm(), channel, kHub, kKey).initialised);
  I2CDevice& driver = *channel.getDevices().at(kKey);

  const auto readings = readSensor(driver, SensorKind::Dummy);

  ASSERT_EQ(readings.size(), 1u);
  EXPECT_EQ(readings[0].quantity, "level");
  EXPECT_EQ(readings[0].value, 0x1234);
  EXPECT_EQ(readings[0].unit, "count");
  EXPECT_EQ(sensorReadout(SensorKind::Dummy, readings), "level 4660");
  EXPECT_EQ(sensorDriven(driver), SensorKind::Dummy);
}

TEST_F(DummySensorRow, AnUnidentifiedChipFallsThroughToTheLastRow) {
  chip.registers[DummySensor::kIdentityRegister] = 0;

  const BusProbe probe = probeBus(hub.comm(), channel, kHub, kKey);

  EXPECT_EQ(probe.sensor, SensorKind::Kiro);
  EXPECT_EQ(probe.storedSensor, SensorKind::Kiro);
  EXPECT_THAT(slavesInOrder(hub.sent()),
              testing::ElementsAre(sensorInfo(SensorKind::Lumo).chipAddress,
                                   sensorInfo(SensorKind::Zent).chipAddress, DummySensor::kAddress,
                                   sensorInfo(SensorKind::Kiro).chipAddress));
}

}  // namespace
}  // namespace nuv
