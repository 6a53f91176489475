/*
 * Checks the packets a Servo sends and the values it reads back, with a FakeHub in place of a real
 * hub. Calls on the servo go through the fake's comm, which records destination, message name and
 * payload bytes; a test compares that record, or shapes the answer through fill, silent and
 * failNextOperation. The fixture builds a new fake and servo for each test, so no record or fault
 * carries over.
 */
#include <gtest/gtest.h>

#include <functional>

#include "device/NUVServo.h"
#include "protocol/NUVmessages.h"
#include "tests/support/FakeHub.h"

namespace nuv {
namespace {

using test::FakeHub;
using Sent = FakeHub::Sent;

constexpr int kHub = 2;

class ServoTest : public testing::Test {
 protected:
  FakeHub hub;
  // Takes its comm from hub, so hub must stay declared first: members are built in declaration
  // order.
  Servo servo{hub.comm(), 3, kHub};
};

TEST_F(ServoTest, CommandsCarryChannelAndValue) {
  struct Case {
    const char* what;
    std::function<void(Servo&)> call;
    // The payload starts with the channel, then the value low byte first: 20000 is 0x4E20 and goes
    // out as 0x20, 0x4E.
    Sent expected;
  };
  const Case cases[] = {
      {"init sends only the 20 ms frame",
       [](Servo& s) { s.init(); },
       {kHub, "SetServoConfiguration", {3, 0x20, 0x4E}}},
      {"setPeriod",
       [](Servo& s) { s.setPeriod(15000); },
       {kHub, "SetServoConfiguration", {3, 0x98, 0x3A}}},
      {"fractional pulse width truncated",
       [](Servo& s) { s.setPulseWidth(1500.7); },
       {kHub, "SetServoPulseWidth", {3, 0xDC, 0x05}}},
      {"enable", [](Servo& s) { s.enable(); }, {kHub, "SetServoEnable", {3, 1}}},
      {"disable", [](Servo& s) { s.disable(); }, {kHub, "SetServoEnable", {3, 0}}},
      {"getPeriod", [](Servo& s) { s.getPeriod(); }, {kHub, "GetServoConfiguration", {3}}},
      {"getPulseWidth", [](Servo& s) { s.getPulseWidth(); }, {kHub, "GetServoPulseWidth", {3}}},
      {"isEnabled", [](Servo& s) { s.isEnabled(); }, {kHub, "GetServoEnable", {3}}},
  };
  for (const auto& c : cases) {
    // Drops the previous case's packet, since the check below expects exactly one.
    hub.forget();
    c.call(servo);
    EXPECT_EQ(hub.sent(), std::vector<Sent>{c.expected}) << c.what;
  }
}

TEST_F(ServoTest, GettersReturnTheResponseFields) {
  hub.fill = [](NUVPacket& answer, const NUVPacket&) {
    if (auto* period = dynamic_cast<GetServoConfiguration_RSP*>(&answer)) {
      period->payload.framePeriod = 20000;
    } else if (auto* width = dynamic_cast<GetServoPulseWidth_RSP*>(&answer)) {
      width->payload.pulseWidth = 2500;
    } else if (auto* enabled = dynamic_cast<GetServoEnable_RSP*>(&answer)) {
      enabled->payload.enabled = 1;
    }
  };
  EXPECT_EQ(servo.getPeriod(), 20000);
  EXPECT_EQ(servo.getPulseWidth(), 2500);
  EXPECT_EQ(servo.isEnabled(), 1);
}

TEST_F(ServoTest, FreeSettersHandBackTheExchangeResult) {
  EXPECT_NE(setServoPulseWidth(hub.comm(), kHub, 0, 1500).as<ACK>(), nullptr);
  // Stays on for the last call too, which must still report the serial fault and not silence.
  hub.silent = true;
  EXPECT_TRUE(setServoEnable(hub.comm(), kHub, 0, 1).isSilence());
  hub.line().failNextOperation();
  EXPECT_TRUE(setServoConfiguration(hub.comm(), kHub, 0, 20000).isSerialFault());
}

TEST_F(ServoTest, NewDestinationAndChannelRetargetCommands) {
  servo.setDestination(8);
  servo.setChannel(5);
  servo.enable();
  EXPECT_EQ(servo.getDestination(), 8);
  EXPECT_EQ(servo.getChannel(), 5);
  // The outer parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(hub.sent(), (std::vector<Sent>{{8, "SetServoEnable", {5, 1}}}));
}

}  // namespace
}  // namespace nuv
