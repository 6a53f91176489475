// The hub's own keep-alive guard: a hub that hears no packet for its keep-alive timeout
// disables its motors and servos and says so in its module status.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "HubHarness.h"
#include "sim/SimulatedChain.h"
#include "tests/support/PtyClient.h"

namespace nuv::sim {
namespace {

using namespace std::chrono_literals;
using test::as;
using test::HubHarness;
using test::PtyClient;

constexpr std::uint8_t kMotor = 1;
constexpr std::uint8_t kServo = 4;
constexpr std::int16_t kPower = 16000;

std::int64_t value(const NUVBytes& field) { return field.toInt(); }

HubConfig guardedHub(std::optional<std::chrono::milliseconds> timeout) {
  HubConfig config;
  config.keepAliveTimeout = timeout;
  return config;
}

// One hub, times in seconds as the harness takes them.
class KeepAliveTimeout : public ::testing::Test {
 protected:
  explicit KeepAliveTimeout(std::optional<std::chrono::milliseconds> timeout = 600ms)
      : harness(guardedHub(timeout)) {}

  // Motor kMotor at kPower and servo kServo, enabled at `now`.
  void runOutputs(double now) {
    harness.send<SetMotorConstantPower>(
        [](SetMotorConstantPower_Payload& p) {
          p.motorChannel = kMotor;
          p.powerLevel = kPower;
        },
        now);
    harness.send<SetMotorChannelEnable>(
        [](SetMotorChannelEnable_Payload& p) {
          p.motorChannel = kMotor;
          p.enabled = 1;
        },
        now);
    harness.send<SetServoEnable>(
        [](SetServoEnable_Payload& p) {
          p.servoChannel = kServo;
          p.enable = 1;
        },
        now);
  }
  [[nodiscard]] bool motorEnabled() const { return harness.hub.state().motors[kMotor].enabled; }
  [[nodiscard]] bool servoEnabled() const { return harness.hub.state().servos[kServo].enabled; }
  [[nodiscard]] std::int32_t position() const {
    return harness.hub.state().motors[kMotor].encoder();
  }
  // The status word, cleared as the console reads it.
  std::int64_t statusWord(double now) {
    return value(
        as<GetModuleStatus_RSP>(harness.send<GetModuleStatus>(
                                    [](GetModuleStatus_Payload& p) { p.clearStatus = 1; }, now))
            ->payload.statusWord);
  }
  // The attention request of a keep-alive's ACK.
  std::int64_t attentionRequest(double now) {
    return value(as<ACK>(harness.send<KeepAlive>(now))->payload.attnReq);
  }
  [[nodiscard]] unsigned timeouts() const { return harness.hub.state().module.keepAliveTimeouts; }

  HubHarness harness;
};

TEST_F(KeepAliveTimeout, AnyPacketWithinTheTimeoutKeepsTheOutputsRunning) {
  runOutputs(0.0);
  for (int tick = 1; tick <= 20; ++tick) {
    const double now = tick * 0.55;
    // Keep-alives and other commands alike.
    if (tick % 2 == 0) {
      EXPECT_EQ(attentionRequest(now), 0);
    } else {
      harness.send<GetBulkInputData>(now);
    }
  }
  EXPECT_TRUE(motorEnabled());
  EXPECT_TRUE(servoEnabled());
  EXPECT_EQ(timeouts(), 0u);
  EXPECT_EQ(statusWord(11.5), 0);
}

TEST_F(KeepAliveTimeout, SilenceDisablesEveryOutputAtTheTimeoutAndSaysSo) {
  runOutputs(0.0);
  harness.send<KeepAlive>(0.5);
  const std::int32_t atLastPacket = position();

  // The next packet comes 3 s later: the motor turned for 0.6 s of them.
  EXPECT_EQ(attentionRequest(4.0), 1);
  EXPECT_FALSE(motorEnabled());
  EXPECT_FALSE(servoEnabled());
  EXPECT_EQ(timeouts(), 1u);
  const double countsPerSecond =
      kPower / MotorChannel::kFullPower * MotorChannel::kMaxCountsPerSecond;
  EXPECT_NEAR(position() - atLastPacket, 0.6 * countsPerSecond, 1.0);
  EXPECT_EQ(statusWord(4.0), ModuleState::kKeepAliveTimedOut);
  EXPECT_EQ(statusWord(4.0), 0) << "cleared by the read before";
  EXPECT_EQ(harness.hub.state().module.failSafes, 0u) << "not a FailSafe";

  // The first packet after the silence arms the guard again.
  runOutputs(4.1);
  harness.send<KeepAlive>(4.6);
  EXPECT_TRUE(motorEnabled());
  harness.hub.advanceTo(5.3);  // as SimulatedChain::withHub does: no packet needed
  EXPECT_FALSE(motorEnabled());
  EXPECT_EQ(timeouts(), 2u);
}

TEST_F(KeepAliveTimeout, NothingIsGuardedBeforeTheFirstPacket) {
  harness.hub.state().motors[kMotor].enabled = true;
  harness.hub.advanceTo(30.0);
  EXPECT_TRUE(motorEnabled());
  EXPECT_EQ(statusWord(30.0), 0);
}

// The guard turned off (nuv-hubsim --keepalive-timeout 0): what these cases test.
class WithoutKeepAliveTimeout : public KeepAliveTimeout {
 protected:
  WithoutKeepAliveTimeout() : KeepAliveTimeout(std::nullopt) {}
};

TEST_F(WithoutKeepAliveTimeout, TheHubRunsItsOutputsUntilToldOtherwise) {
  runOutputs(0.0);
  EXPECT_EQ(attentionRequest(600.0), 0);
  EXPECT_TRUE(motorEnabled());
  EXPECT_TRUE(servoEnabled());
  EXPECT_EQ(statusWord(600.0), 0);
}

TEST(ChainKeepAliveTimeout, EachHubGuardsItselfOnTheChainsClock) {
  SimulatedChain chain({guardedHub(300ms)});
  PtyClient client(chain.ptyPath());
  SetServoEnable enable;
  enable.payload.servoChannel = kServo;
  enable.payload.enable = 1;
  ASSERT_NE(client.exchange(enable, 2, 1), nullptr);
  // Whatever the machine's load, the next packet arrives at least this much later.
  std::this_thread::sleep_for(400ms);
  chain.withHub(2, [](SimulatedHub& hub) {
    EXPECT_FALSE(hub.state().servos[kServo].enabled);
    EXPECT_EQ(hub.state().module.keepAliveTimeouts, 1u);
  });
  GetModuleStatus status;
  status.payload.clearStatus = 1;
  const auto answer = client.exchange(status, 2, 2);
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(value(static_cast<GetModuleStatus_RSP&>(*answer).payload.statusWord),
            ModuleState::kKeepAliveTimedOut);
}

}  // namespace
}  // namespace nuv::sim
