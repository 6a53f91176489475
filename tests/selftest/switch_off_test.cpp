// The servo and motor checks' switch-offs when the hub has just missed an exchange: they
// get every retransmission all the same, on a scripted line whose hub ignores the enable
// (or the keep-alive) and the first transmission of each switch-off command.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "link/LinkError.h"
#include "protocol/NUVmessages.h"
#include "selftest/HubChecks.h"
#include "tests/support/FakeHub.h"

namespace nuv::selftest {
namespace {

using test::FakeHub;

constexpr std::uint8_t kHub = 2;

// "SetServoEnable 0" for the disable of servo 0: the name and payload of a command.
std::string commandText(const NUVPacket& command) {
  std::string text(command.name());
  for (const auto byte : command.payloadRecord().wireForm()) text += " " + std::to_string(byte);
  return text;
}

TEST(SwitchOff, GetsEveryRetransmissionAfterTheHubMissedAnExchange) {
  struct Case {
    std::string what;
    std::function<Finding(const CheckContext&)> check;
    std::string missed;                  // every transmission of it goes unanswered
    std::vector<std::string> switchOff;  // the first transmission of each goes unanswered
    std::uint8_t switchedOff;            // the servo's or motor's bit
  };
  const Case cases[] = {
      {"servo 0 whose enable got no answer",
       [](const CheckContext& c) { return servoCheck(c, 0); },
       "SetServoEnable 0 1",
       {"SetServoEnable 0 0"},
       0b01},
      {"motor 1 whose keep-alive got no answer",
       [](const CheckContext& c) { return motorCheck(c, 1); },
       "KeepAlive",
       {"SetMotorConstantPower 1 0 0", "SetMotorChannelEnable 1 0"},
       0b10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeHub hub;
    hub.comm().setDiagnostics([](const std::string&) {});
    std::map<std::string, int> transmissions;
    hub.ignores = [&](const NUVPacket& command) {
      const std::string text = commandText(command);
      const int sent = ++transmissions[text];
      if (text == c.missed) return true;
      return std::find(c.switchOff.begin(), c.switchOff.end(), text) != c.switchOff.end() &&
             sent == 1;
    };
    SelfTestOptions options;
    options.runMotors = true;
    SwitchOffs switchOffs;
    const CheckContext context{hub.comm(), kHub, options, switchOffs};

    EXPECT_THROW(c.check(context), LinkError) << "the check fails for what the hub missed";
    // The motor's run also holds the guard's keep-alives, each sent once, missed as well.
    EXPECT_GE(transmissions[c.missed], 4) << "every retransmission of it went out";
    for (const auto& command : c.switchOff) {
      EXPECT_EQ(transmissions[command], 2) << command << ": the retransmission was answered";
    }
    EXPECT_EQ(switchOffs.servos | switchOffs.motors, c.switchedOff);
    EXPECT_FALSE(switchOffs.mayBeEnabled);
    EXPECT_EQ(switchOffs.unreported, std::nullopt);
  }
}

}  // namespace
}  // namespace nuv::selftest
