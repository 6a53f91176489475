// Both drivers behind a hub that never answers (a scripted line with a virtual clock, so
// the retransmissions cost no time).

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "device/IMU.h"
#include "link/LinkError.h"
#include "link/NUVcomm.h"
#include "protocol/NUVmessages.h"
#include "sensors/NUVColorSensorZent.h"
#include "sensors/NUVLumoSensor.h"
#include "tests/support/ScriptedLine.h"

namespace nuv {
namespace {

class SilentHub : public testing::Test {
 protected:
  // The communication object takes ownership of the line, and each test gets a fresh pair.
  NUVcomm comm{std::make_unique<test::ScriptedLine>()};
};

TEST_F(SilentHub, DistanceSensorIdentificationThrowsNoAnswer) {
  NUVLumoSensor sensor(comm, 0, 2);
  // The exception is caught by hand because its reason is checked as well as its type. FAIL is
  // reached only if the call returns.
  try {
    sensor.IsLumoDistanceSensor();
    FAIL() << "a silent hub identified a sensor";
  } catch (const LinkError& error) {
    EXPECT_EQ(error.reason(), LinkError::Reason::NoAnswer);
  }
}

// Initialisation turns the missing answer into false instead of letting the LinkError out, and the
// timeout still reads 0 afterwards.
TEST_F(SilentHub, DistanceSensorInitializeAnswersFalse) {
  NUVLumoSensor sensor(comm, 0, 2);
  EXPECT_FALSE(sensor.initialize());
  EXPECT_EQ(sensor.getTimeout(), 0);
}

TEST_F(SilentHub, DistanceSensorPollThrows) {
  NUVLumoSensor sensor(comm, 0, 2);
  EXPECT_THROW(sensor.readRangeContinuousMillimeters(), LinkError);
}

// The same split holds for the colour sensor: start-up reports false, while getters throw since
// they have no value to return.
TEST_F(SilentHub, ColorSensorInitAnswersFalseAndGettersThrow) {
  NUVColorSensorZent sensor(comm, 0, 2);
  EXPECT_FALSE(sensor.initSensor());
  EXPECT_THROW(sensor.getAll(), LinkError);
  EXPECT_THROW(sensor.getProxValue(), LinkError);
}

// The bring-up is some twenty exchanges long: it must not hold the hub's queue (and every
// command waiting in it) through all of them, and then again, for a hub that is not there.
TEST_F(SilentHub, ImuBringUpEndsAtTheFirstWriteTheHubDidNotAnswer) {
  std::vector<std::uint8_t> registersWritten;
  comm.setObserver([&](const LinkEvent& event) {
    const auto* write = dynamic_cast<const I2CWriteMultipleBytes*>(event.packet);
    if (event.kind == LinkEvent::Kind::Sent && write != nullptr) {
      registersWritten.push_back(write->payload.bytesToWrite.wireForm()[0]);
    }
  });
  IMU imu(comm, 0, 2);
  try {
    imu.initSensor();
    FAIL() << "a silent hub brought an IMU up";
  } catch (const LinkError& error) {
    EXPECT_EQ(error.reason(), LinkError::Reason::NoAnswer) << error.what();
  }
  ASSERT_FALSE(registersWritten.empty());
  for (const auto reg : registersWritten) EXPECT_EQ(reg, OPR_MODE) << "written after it";
}

}  // namespace
}  // namespace nuv
