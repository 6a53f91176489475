// The emergency stop against a hub that answers some disables and not others: the
// transmissions each disable got tell how long a silent hub holds the stop.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "device/EmergencyStop.h"
#include "protocol/NUVmessages.h"
#include "tests/support/FakeHub.h"

namespace nuv {
namespace {

using test::FakeHub;

constexpr std::uint8_t kHub = 2;

// "motor 1", "servo 4": the channel a disable is for.
std::string channelOf(const std::string& name, const test::Bytes& payload) {
  return (name == "SetMotorChannelEnable" ? "motor " : "servo ") + std::to_string(payload.at(0));
}

// The transmissions of each disable, motors 0-3 then servos 0-5.
std::vector<int> transmissionsPerDisable(const FakeHub& hub) {
  std::map<std::string, int> counts;
  for (const auto& sent : hub.sent()) ++counts[channelOf(sent.name, sent.payload)];
  std::vector<int> transmissions;
  for (int motor = 0; motor < 4; ++motor)
    transmissions.push_back(counts["motor " + std::to_string(motor)]);
  for (int servo = 0; servo < 6; ++servo)
    transmissions.push_back(counts["servo " + std::to_string(servo)]);
  return transmissions;
}

TEST(EmergencyStop, AHubThatLetsADisableGoUnansweredGetsTheOthersOnceUntilItAnswers) {
  struct Case {
    std::string what;
    std::set<std::string> unanswered;  // the disables the hub does not answer
    std::vector<int> transmissions;    // motors 0-3, servos 0-5
    std::string reason;                // empty: stopped
  };
  const std::set<std::string> everyDisable = {"motor 0", "motor 1", "motor 2", "motor 3",
                                              "servo 0", "servo 1", "servo 2", "servo 3",
                                              "servo 4", "servo 5"};
  // The quick round sends every disable once; only those left unconfirmed go out again.
  const Case cases[] = {
      {"a silent hub: every disable once, then motor 0 with every retransmission, the rest "
       "once more",
       everyDisable,
       {1 + 4, 1 + 1, 1 + 1, 1 + 1, 1 + 1, 1 + 1, 1 + 1, 1 + 1, 1 + 1, 1 + 1},
       "no answer to the disable of motor 0"},
      {"silent from motor 1 on: motor 1 with every retransmission, the rest once more",
       {"motor 1", "motor 2", "motor 3", "servo 0", "servo 1", "servo 2", "servo 3", "servo 4",
        "servo 5"},
       {1, 1 + 4, 1 + 1, 1 + 1, 1 + 1, 1 + 1, 1 + 1, 1 + 1, 1 + 1, 1 + 1},
       "no answer to the disable of motor 1"},
      {"two disables unanswered: the second goes once more after the first's retransmissions",
       {"motor 0", "servo 2"},
       {1 + 4, 1, 1, 1, 1, 1, 1 + 1, 1, 1, 1},
       "no answer to the disable of motor 0"},
      {"a hub that answers everything", {}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeHub hub;
    hub.ignores = [&c](const NUVPacket& command) {
      const auto bytes = command.payloadRecord().wireForm();
      return c.unanswered.contains(channelOf(std::string(command.name()), bytes));
    };
    const std::uint8_t hubs[] = {kHub};
    const auto stops = stopEveryHub(hub.comm(), hubs);

    EXPECT_EQ(transmissionsPerDisable(hub), c.transmissions);
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(stops.front().stopped, c.reason.empty());
    EXPECT_EQ(stops.front().reason, c.reason);
  }
}

}  // namespace
}  // namespace nuv
