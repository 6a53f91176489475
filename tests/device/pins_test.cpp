/*
 * Covers digital pins and analog inputs through a fake hub, checking the messages sent and the
 * values returned. Response fields are planted through hub.fill, and the hub's log shows the pin
 * or channel, the address and the mode byte used. Both pin classes can be pointed at another hub
 * or channel after construction, which the accessor calls exercise.
 */
#include <gtest/gtest.h>

#include <functional>

#include "device/NUVADC.h"
#include "device/NUVDIO.h"
#include "protocol/NUVmessages.h"
#include "tests/support/FakeHub.h"

namespace nuv {
namespace {

using test::answering;
using test::FakeHub;
using Sent = FakeHub::Sent;

constexpr int kHub = 3;

TEST(DIOPinTest, CommandsNameThePinAndLeaveTheRestAlone) {
  struct Case {
    const char* what;
    std::function<void(DIOPin&)> call;
    Sent expected;
  };
  const Case cases[] = {
      {"setAsOutput", [](DIOPin& p) { p.setAsOutput(); }, {kHub, "SetDIODirection", {5, 1}}},
      {"setAsInput", [](DIOPin& p) { p.setAsInput(); }, {kHub, "SetDIODirection", {5, 0}}},
      {"setOutput only sets the level",
       [](DIOPin& p) { p.setOutput(1); },
       {kHub, "SetSingleDIOOutput", {5, 1}}},
      {"getInput", [](DIOPin& p) { p.getInput(); }, {kHub, "GetSingleDIOInput", {5}}},
      {"getDirection", [](DIOPin& p) { p.getDirection(); }, {kHub, "GetDIODirection", {5}}},
  };
  for (const auto& c : cases) {
    // A new hub per case gives an empty log without having to clear it.
    FakeHub hub;
    DIOPin pin(hub.comm(), 5, kHub);
    c.call(pin);
    EXPECT_EQ(hub.sent(), std::vector<Sent>{c.expected}) << c.what;
  }
}

TEST(DIOPinTest, GettersReturnTheResponseFields) {
  FakeHub hub;
  hub.fill = [](NUVPacket& answer, const NUVPacket&) {
    if (auto* direction = dynamic_cast<GetDIODirection_RSP*>(&answer)) {
      direction->payload.directionOutput = 1;
    } else if (auto* input = dynamic_cast<GetSingleDIOInput_RSP*>(&answer)) {
      input->payload.inputValue = 1;
    } else if (auto* all = dynamic_cast<GetAllDIOInputs_RSP*>(&answer)) {
      all->payload.inputValues = 0xA5;
    }
  };
  DIOPin pin(hub.comm(), 0, kHub);
  EXPECT_EQ(pin.getDirection(), 1);
  EXPECT_EQ(pin.getInput(), 1);
  // The port-wide read returns the byte as it came, with no bit picked out.
  EXPECT_EQ(getAllDIOInputs(hub.comm(), kHub), 0xA5);
  setAllDIOOutputs(hub.comm(), kHub, 0x0F);
  // The log still holds the three reads above, so only its last entry is compared.
  EXPECT_EQ(hub.sent().back(), (Sent{kHub, "SetAllDIOOutputs", {0x0F}}));
}

TEST(DIOPinTest, AccessorsRetargetThePin) {
  FakeHub hub;
  DIOPin pin(hub.comm(), 0, kHub);
  pin.setDestination(9);
  pin.setPinNumber(7);
  pin.setOutput(0);
  EXPECT_EQ(pin.getDestination(), 9);
  EXPECT_EQ(pin.getPinNumber(), 7);
  // One logged message shows that the two setters change only the object and send nothing
  // themselves.
  EXPECT_EQ(hub.sent(), (std::vector<Sent>{{9, "SetSingleDIOOutput", {7, 0}}}));
}

TEST(ADCPinTest, ReadsItsChannelWithTheRawModeGiven) {
  FakeHub hub;
  hub.fill = answering<GetADC_RSP>([](auto& answer) { answer.adcValue = 3300; });
  ADCPin pin(hub.comm(), ADC_INPUT_CHANNEL_2, kHub);
  EXPECT_EQ(pin.getADC(0), 3300);
  pin.setChannel(CONTROLLER_TEMPERATURE);
  pin.setDestination(4);
  EXPECT_EQ(pin.getADC(1), 3300);
  // The argument of getADC is passed on as the second byte. The second reading uses the new
  // channel 14 and the new hub address 4.
  EXPECT_EQ(hub.sent(), (std::vector<Sent>{{kHub, "GetADC", {2, 0}}, {4, "GetADC", {14, 1}}}));
}

TEST(ADCPinTest, LargeReadingsStayUnsigned) {
  FakeHub hub;
  // As a signed 16-bit number this pattern would be -1; the reading must stay 65535.
  hub.fill = answering<GetADC_RSP>([](auto& answer) { answer.adcValue = 0xFFFF; });
  EXPECT_EQ(getADC(hub.comm(), kHub, VOLTAGE_BATTERY_MONITOR, 0), 65535);
}

}  // namespace
}  // namespace nuv
