// The IMU driver against the simulated hub's IMU, which restarts for 0.65 s after a reset
// and takes a moment to switch modes, as the real part does.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "device/NUVI2C.h"
#include "protocol/NUVmessages.h"
#include "tests/sensors/SensorBench.h"

namespace nuv {
namespace {

using namespace std::chrono_literals;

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

// A hub whose answers come after the wait for them (315 ms, for 100): each exchange then
// goes out twice, and a read that went out twice cannot be trusted. The bring-up ends
// there, rather than go on writing into a chip whose restart it never saw, and then start
// again twice: the commands waiting behind it would wait for all of that.
TEST_F(ImuBringUp, AHubThatAnswersTooLateEndsTheBringUpAtTheFirstFailedRead) {
  const NUVcomm::PolicyScope shortWaits(comm, ExchangePolicy{std::nullopt, 100ms, 2000ms});
  std::vector<std::uint8_t> registersWritten;
  comm.setObserver([this, &registersWritten](const LinkEvent& event) {
    const auto* write = dynamic_cast<const I2CWriteMultipleBytes*>(event.packet);
    if (event.kind != LinkEvent::Kind::Sent || write == nullptr) return;
    const std::uint8_t reg = write->payload.bytesToWrite.wireForm()[0];
    // Retransmissions aside.
    if (!registersWritten.empty() && registersWritten.back() == reg) return;
    registersWritten.push_back(reg);
    if (reg == SYS_TRIGGER) chain.setAnswerDelay(kHub, 315ms);
  });
  try {
    imu.initSensor();
    ADD_FAILURE() << "the bring-up ended as if the IMU were up";
  } catch (const LinkError& error) {
    EXPECT_EQ(error.reason(), LinkError::Reason::NoAnswer) << error.what();
  }
  EXPECT_EQ(registersWritten, (std::vector<std::uint8_t>{OPR_MODE, PWR_MODE, SYS_TRIGGER}));
}

}  // namespace
}  // namespace nuv
