// A self-test is a long command: while it runs on one hub, every hub the caller guards
// (the console guards all it connected) keeps hearing from it, so hubs that cut their
// outputs after a silence of their own keep-alive timeout never do.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>

#include "protocol/NUVmessages.h"
#include "selftest/SelfTest.h"
#include "sim/SimulatedChain.h"

namespace nuv::selftest {
namespace {

using namespace std::chrono_literals;

constexpr std::uint8_t kTested = 2;
constexpr std::uint8_t kOther = 3;
constexpr std::uint8_t kOtherServo = 0;
// As strict as hub firmware gets: a little more than the console's 500 ms cadence.
constexpr auto kHubKeepAliveTimeout = 600ms;

std::vector<sim::HubConfig> guardingHubs() {
  sim::HubConfig tested;
  tested.address = kTested;
  tested.chips = {{1, sim::ChipKind::Lumo}};
  tested.keepAliveTimeout = kHubKeepAliveTimeout;
  sim::HubConfig other;
  other.address = kOther;
  other.parent = 0;
  other.keepAliveTimeout = kHubKeepAliveTimeout;
  return {tested, other};
}

// The longest time, in seconds, in which the chain received nothing for `hub` (to its
// address or to every hub), from its first packet to the last packet of the log.
double longestSilence(const std::vector<sim::WireRecord>& log, std::uint8_t hub) {
  double longest = 0;
  std::optional<double> last;
  for (const auto& record : log) {
    if (last) longest = std::max(longest, record.t - *last);
    if (record.destination == hub || record.destination == NUVcomm::kBroadcast) last = record.t;
  }
  return longest;
}

TEST(SelfTestKeepAlive, NoGuardedHubCutsItsOutputsWhileAnotherRunsItsMotorSelfTest) {
  sim::SimulatedChain chain(guardingHubs());
  NUVcomm comm;
  comm.setDiagnostics([](const std::string&) {});
  comm.setFixedPort(chain.ptyPath());
  comm.openActivePort();
  ASSERT_TRUE(comm.isOpen());

  // As the console once connected: every hub answers and is guarded.
  for (const auto hub : {kTested, kOther}) ASSERT_NE(comm.keepAlive(hub).as<ACK>(), nullptr);
  comm.guardHubs({kTested, kOther});
  // The other hub runs a servo meanwhile.
  SetServoEnable enable;
  enable.payload.servoChannel = kOtherServo;
  enable.payload.enable = 1;
  ASSERT_NE(comm.sendAndReceive(enable, kOther).as<ACK>(), nullptr);

  SelfTestOptions options;
  options.runMotors = true;
  const auto report = runSelfTest(comm, kTested, options);
  const auto log = chain.wireLog();

  for (const auto& check : report.checks) {
    if (check.name.starts_with("motor")) {
      EXPECT_EQ(check.verdict, Verdict::Pass) << check.name << ": " << check.detail;
    }
  }
  for (const auto hub : {kTested, kOther}) {
    SCOPED_TRACE("hub " + std::to_string(hub) + ", longest silence on the wire " +
                 std::to_string(longestSilence(log, hub)) + " s");
    chain.withHub(hub, [](sim::SimulatedHub& simulated) {
      EXPECT_EQ(simulated.state().module.keepAliveTimeouts, 0u) << "its keep-alive guard fired";
    });
  }
  chain.withHub(kOther, [](sim::SimulatedHub& simulated) {
    EXPECT_TRUE(simulated.state().servos[kOtherServo].enabled);
  });
}

}  // namespace
}  // namespace nuv::selftest
