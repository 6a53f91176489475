// The IMU driver against the simulated hub's IMU, which restarts for 0.65 s after a reset
// and takes a moment to switch modes, as the real part does.

#include <gtest/gtest.h>

#include <cmath>

#include "device/NUVI2C.h"
#include "protocol/NUVmessages.h"
#include "tests/sensors/SensorBench.h"

namespace nuv {
namespace {

class ImuBringUp : public test::SensorBench {
 protected:
  ImuBringUp() : SensorBench({}) {}

  IMU imu{comm, 0, kHub};
};

TEST_F(ImuBringUp, ComesUpThroughItsResetAndReadsGravity) {
  imu.initSensor();
  EXPECT_EQ(imu.getRegisterValue(SYS_STAT), 5) << "running its fusion mode";
  const Vector3 gravity = imu.getGravity();
  EXPECT_NEAR(std::hypot(gravity.x, gravity.y, gravity.z), 9.8, 0.1);
  const EulerAngles angles = imu.getAllEuler();
  EXPECT_TRUE(angles.heading != 0 || angles.roll != 0 || angles.pitch != 0);
}

TEST_F(ImuBringUp, AnEmergencyStopDuringTheRestartEndsTheBringUpAtOnce) {
  // The E-STOP comes as the reset goes out: the chip then restarts for 0.65 s.
  comm.setObserver([this](const LinkEvent& event) {
    const auto* write = dynamic_cast<const I2CWriteMultipleBytes*>(event.packet);
    if (event.kind == LinkEvent::Kind::Sent && write != nullptr &&
        write->payload.bytesToWrite.wireForm()[0] == SYS_TRIGGER) {
      comm.cancelExchanges();
    }
  });
  try {
    imu.initSensor();
    ADD_FAILURE() << "the bring-up went on as if nothing happened";
  } catch (const LinkError& error) {
    EXPECT_EQ(error.reason(), LinkError::Reason::Cancelled) << error.what();
  }
}

}  // namespace
}  // namespace nuv
