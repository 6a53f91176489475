// nuvctl through ser2net (RFC 2217) behind a proxy of the test's own that delays every
// chunk each way, and that cuts the connection mid exchange, mid E-STOP and mid self-test.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "sim/SimulatedChain.h"
#include "sim/SimulatedHub.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/DelayingProxy.h"
#include "tests/support/Ser2net.h"

namespace nuv {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;
using testing::HasSubstr;

constexpr auto kRunDeadline = 60s;
// The hubs' own guard: silent this long, a hub cuts its motors and servos.
constexpr auto kHubGuard = 2500ms;

test::ChildProcess::Outcome nuvctl(const std::string& port, const std::string& arguments) {
  return test::ChildProcess::shell("exec " NUVCTL_PATH " --port '" + port + "' " + arguments +
                                   " 2>&1")
      .finish(kRunDeadline);
}

std::vector<sim::HubConfig> twoHubs(std::optional<milliseconds> guard) {
  sim::HubConfig first;
  first.address = 2;
  first.keepAliveTimeout = guard;
  sim::HubConfig second;
  second.address = 5;
  second.parent = 0;
  second.keepAliveTimeout = guard;
  return {first, second};
}

// The simulated hubs behind ser2net behind the proxy.
class RemoteBench : public testing::TestWithParam<milliseconds> {
 protected:
  RemoteBench(std::optional<milliseconds> guard, test::Served served)
      : chain(twoHubs(guard)),
        server(chain.ptyPath(), served),
        proxy(server.port(), GetParam()),
        url(std::string(served == test::Served::Raw ? "tcp" : "rfc2217") +
            "://127.0.0.1:" + std::to_string(proxy.port())) {}

  std::vector<std::string> received() const {
    std::vector<std::string> names;
    for (const auto& record : chain.wireLog()) names.push_back(record.name);
    return names;
  }
  long count(const std::string& name) const {
    const auto names = received();
    return std::count(names.begin(), names.end(), name);
  }
  std::vector<std::string> enabledOutputs() {
    std::vector<std::string> enabled;
    for (const std::uint8_t hub : {2, 5}) {
      chain.withHub(hub, [&](sim::SimulatedHub& h) {
        for (std::size_t n = 0; n < h.state().motors.size(); ++n) {
          if (h.state().motors[n].enabled) enabled.push_back(std::to_string(hub) + " motor");
        }
        for (std::size_t n = 0; n < h.state().servos.size(); ++n) {
          if (h.state().servos[n].enabled) enabled.push_back(std::to_string(hub) + " servo");
        }
      });
    }
    return enabled;
  }
  // Whether the hubs' guard has switched every output off within a generous deadline.
  bool everyOutputGoesOff() {
    const auto deadline = std::chrono::steady_clock::now() + kHubGuard + 10s;
    while (!enabledOutputs().empty()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(50ms);
    }
    return true;
  }

  sim::SimulatedChain chain;
  test::Ser2net server;
  test::DelayingProxy proxy;
  std::string url;
};

// Over RFC 2217 with the hubs' guard off: between two nuvctl runs at a 300 ms round trip
// (connecting, the telnet negotiation) the hubs hear nothing for longer than their guard's
// 2.5 s, and the self-test would rightly report the guard's alert.
class SlowNetwork : public RemoteBench {
 protected:
  SlowNetwork() : RemoteBench(std::nullopt, test::Served::Rfc2217) {}
};

// Each transmission goes out once, every answer is taken, and the stop is confirmed by both
// hubs: the engine's waits stretch to the round trip it measures.
TEST_P(SlowNetwork, NoRetransmissionNoLateAnswerAndAConfirmedStop) {
  auto run = nuvctl(url, "motor 5 1 power 16000");
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output, "hub=5 motor=1 power=16000 enabled=1\n");
  EXPECT_EQ(received(),
            (std::vector<std::string>{"SetMotorConstantPower", "SetMotorChannelEnable"}));

  chain.clearWireLog();
  run = nuvctl(url, "estop");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output, "hub=2 stopped=true\nhub=5 stopped=true\n") << "no diagnostics either";
  EXPECT_EQ(count("Discovery"), 1);
  EXPECT_EQ(count("SetMotorChannelEnable"), 8);
  EXPECT_EQ(count("SetServoEnable"), 12);
  EXPECT_TRUE(enabledOutputs().empty());

  run = nuvctl(url, "selftest 2");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_THAT(run.output, HasSubstr("Verdict: PASS (hub 2: "));
  EXPECT_THAT(run.output, testing::Not(HasSubstr("Dropped unexpected answer")));
}

INSTANTIATE_TEST_SUITE_P(DelayEachWay, SlowNetwork, testing::Values(0ms, 20ms, 50ms, 150ms),
                         [](const auto& info) {
                           return std::to_string(info.param.count()) + "ms";
                         });

// The connection dropped: the tool says so and ends, and the hubs' guard switches off what
// could not be switched off through the network.
// Over raw TCP, so that the proxy counts only the packets' bytes, with the hubs' guard on.
class CutNetwork : public RemoteBench {
 protected:
  CutNetwork() : RemoteBench(kHubGuard, test::Served::Raw) {}
};

TEST_P(CutNetwork, MidExchange) {
  proxy.cutAfterClientBytes(5);
  const auto run = nuvctl(url, "motor 5 1 power 16000");
  EXPECT_EQ(run.status, 3) << run.output;
  EXPECT_THAT(run.output, HasSubstr("serial port error during power of motor 1 of hub 5"));
}

TEST_P(CutNetwork, MidEmergencyStop) {
  ASSERT_EQ(nuvctl(url, "motor 2 0 power 16000").status, 0);
  ASSERT_EQ(nuvctl(url, "motor 5 1 power 16000").status, 0);
  // Past Discovery and a few disables of hub 2.
  proxy.cutAfterClientBytes(proxy.clientBytes() + 60);
  const auto run = nuvctl(url, "estop");
  EXPECT_NE(run.status, 0) << run.output;
  EXPECT_THAT(run.output, HasSubstr("hub=5 stopped=false")) << run.output;
  EXPECT_THAT(run.output, testing::Not(HasSubstr("hub=5 stopped=true")));
  EXPECT_TRUE(everyOutputGoesOff()) << testing::PrintToString(enabledOutputs());
}

TEST_P(CutNetwork, MidSelfTest) {
  proxy.cutAfterClientBytes(proxy.clientBytes() + 400);
  const auto run = nuvctl(url, "selftest 2");
  EXPECT_NE(run.status, 0) << run.output;
  EXPECT_THAT(run.output, testing::Not(HasSubstr("Verdict: PASS")));
  EXPECT_TRUE(everyOutputGoesOff()) << testing::PrintToString(enabledOutputs());
}

INSTANTIATE_TEST_SUITE_P(DelayEachWay, CutNetwork, testing::Values(20ms), [](const auto& info) {
  return std::to_string(info.param.count()) + "ms";
});

}  // namespace
}  // namespace nuv
