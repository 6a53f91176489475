/*
 * Exercises hub discovery and the Module object against a fake hub that logs the messages it
 * receives. Discovery is checked from broadcast to the finished module list, including the
 * start-up traffic sent to each responder. The fixture then supplies an initialised module with an
 * empty log, and the tests call one operation and compare the exact messages, payload bytes and
 * destination address. Faults are injected through the hub or its serial line to show which
 * failures come back as return values.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "device/NUVModule.h"
#include "link/LinkError.h"
#include "protocol/NUVmessages.h"
#include "tests/support/FakeHub.h"

namespace nuv {
namespace {

using test::answering;
using test::Bytes;
using test::FakeHub;
using Sent = FakeHub::Sent;

// The 14 start-up messages of a hub at `address`.
std::vector<Sent> startUp(int address) {
  std::vector<Sent> messages;
  // Mode and power are sent in pairs per motor, before any servo message. Four motors with two
  // messages and six servos with one make the 14.
  for (std::uint8_t motor = 0; motor < 4; ++motor) {
    messages.push_back({address, "SetMotorChannelMode", {motor, 0, 1}});
    messages.push_back({address, "SetMotorConstantPower", {motor, 0, 0}});
  }
  for (std::uint8_t servo = 0; servo < 6; ++servo) {
    // 0x20, 0x4E is 20000 sent low byte first.
    messages.push_back({address, "SetServoConfiguration", {servo, 0x20, 0x4E}});
  }
  return messages;
}

// The first list is taken by value, so appending changes a copy and the caller's list stays
// intact.
std::vector<Sent> joined(std::vector<Sent> first, const std::vector<Sent>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

TEST(DiscoveryTest, EveryResponderBecomesAModuleInOrderWithItsStartUp) {
  FakeHub hub;
  // Entries are an address and its parent: the second responder is module 5 behind module 2.
  hub.discoveryAnswers = {{2, 0}, {5, 2}};
  const auto modules = discovery(hub.comm());
  ASSERT_EQ(modules.size(), 2u);
  EXPECT_EQ(modules[0]->getAddress(), 2);
  EXPECT_EQ(modules[0]->getParentStatus(), 0);
  EXPECT_EQ(modules[1]->getModuleAddress(), 5);
  EXPECT_EQ(modules[1]->getParentStatus(), 2);
  const std::vector<Sent> broadcast{{255, "Discovery", {}}};
  // The broadcast goes out once to address 255. Start-up traffic follows in the order of the
  // answers, one module finished before the next begins.
  EXPECT_EQ(hub.sent(), joined(joined(broadcast, startUp(2)), startUp(5)));
}

TEST(DiscoveryTest, NoResponderGivesAnEmptyList) {
  FakeHub hub;
  EXPECT_TRUE(discovery(hub.comm()).empty());
  // The number of broadcasts is left open; what matters is that no start-up message goes out
  // without a responder.
  for (const auto& sent : hub.sent()) EXPECT_EQ(sent.name, "Discovery");
}

TEST(DiscoveryTest, SerialFaultGivesAnEmptyList) {
  FakeHub hub;
  // A responder is configured, so the empty list can only come from the serial fault and not from
  // a lack of answers. The fault must not escape as an exception.
  hub.discoveryAnswers = {{2, 0}};
  hub.line().failNextOperation();
  EXPECT_TRUE(discovery(hub.comm()).empty());
}

class ModuleTest : public testing::Test {
 protected:
  ModuleTest() {
    // The channel lists are empty until init_periphs runs, and the tests index into them. Its 14
    // messages are then dropped so that logs start with the call under test.
    module.init_periphs();
    hub.forget();
  }

  FakeHub hub;
  Module module{hub.comm(), 2, 0};
};

TEST_F(ModuleTest, ConstructionSendsNothingAndInitFillsTheChannelLists) {
  // A hub of its own has an untouched log, which shows that the constructor alone sends nothing.
  FakeHub quiet;
  Module fresh(quiet.comm(), 3, 1);
  EXPECT_TRUE(quiet.sent().empty());
  EXPECT_TRUE(fresh.motors().empty());
  fresh.init_periphs();
  EXPECT_EQ(quiet.sent(), startUp(3));
  // The sizes are asserted rather than expected, because the loops below index the lists and would
  // run past the end of a shorter one.
  ASSERT_EQ(fresh.motors().size(), 4u);
  ASSERT_EQ(fresh.servos().size(), 6u);
  ASSERT_EQ(fresh.i2cChannels().size(), 4u);
  ASSERT_EQ(fresh.adcPins().size(), 4u);
  ASSERT_EQ(fresh.dioPins().size(), 8u);
  for (std::uint8_t k = 0; k < 4; ++k) {
    EXPECT_EQ(fresh.motors()[k].getChannel(), k);
    EXPECT_EQ(fresh.i2cChannels()[k].getChannel(), k);
    EXPECT_EQ(fresh.adcPins()[k].getChannel(), k);
  }
  for (std::uint8_t k = 0; k < 6; ++k) EXPECT_EQ(fresh.servos()[k].getChannel(), k);
  for (std::uint8_t k = 0; k < 8; ++k) EXPECT_EQ(fresh.dioPins()[k].getPinNumber(), k);
}

TEST_F(ModuleTest, KillSwitchDisablesMotorsThenServos) {
  module.killSwitch();
  // The order is part of the check: four motor disables, then six servo disables, with 0 as the
  // second byte.
  std::vector<Sent> expected;
  for (std::uint8_t motor = 0; motor < 4; ++motor) {
    expected.push_back({2, "SetMotorChannelEnable", {motor, 0}});
  }
  for (std::uint8_t servo = 0; servo < 6; ++servo) {
    expected.push_back({2, "SetServoEnable", {servo, 0}});
  }
  EXPECT_EQ(hub.sent(), expected);
}

TEST_F(ModuleTest, NewAddressRetargetsEveryChannelButNotRegisteredDevices) {
  // Registered before the address changes, so this device was created with destination 2.
  auto& imu = module.i2cChannels()[0].addIMU("0IMU");
  EXPECT_TRUE(module.setAddress(7));
  // The request still travels to the old address 2 and carries the new one as its payload.
  EXPECT_EQ(hub.sent().front(), (Sent{2, "SetNewModuleAddress", {7}}));
  hub.forget();

  EXPECT_EQ(module.getModuleAddress(), 7);
  EXPECT_EQ(module.getAddress(), 7);
  module.motors()[2].getCurrent();
  module.servos()[5].enable();
  module.adcPins()[3].getADC(0);
  module.dioPins()[6].setAsOutput();
  module.i2cChannels()[1].setSpeed(0);
  // Motor 2 reads its current on ADC channel 8 + 2 = 10, so the reader inside the motor must be
  // retargeted too. Setting the bus speed produces two messages, a configuration and a query.
  EXPECT_EQ(hub.sent(), (std::vector<Sent>{{7, "GetADC", {10, 0}},
                                           {7, "SetServoEnable", {5, 1}},
                                           {7, "GetADC", {3, 0}},
                                           {7, "SetDIODirection", {6, 1}},
                                           {7, "I2CConfigureChannel", {1, 0}},
                                           {7, "I2CConfigureQuery", {1}}}));
  // The channel follows the new address while the IMU registered on it keeps sending to 2.
  EXPECT_EQ(module.i2cChannels()[0].getDestination(), 7);
  EXPECT_EQ(imu.getDestination(), 2);
}

TEST_F(ModuleTest, AnAddressTheHubDidNotTakeChangesNothing) {
  struct Case {
    const char* what;
    std::function<void()> fault;
  };
  const Case cases[] = {
      {"silent", [&] { hub.silent = true; }},
      {"refused", [&] { hub.nackTypes = {SetNewModuleAddress::kType}; }},
  };
  for (const auto& c : cases) {
    c.fault();
    EXPECT_FALSE(module.setAddress(7)) << c.what;
    // The fault is lifted before the follow-up command, so that command meets a responsive hub and
    // the next case starts without leftovers.
    hub.silent = false;
    hub.nackTypes.clear();
    hub.forget();
    EXPECT_EQ(module.getModuleAddress(), 2) << c.what;
    module.motors()[0].enable();
    EXPECT_EQ(hub.sent().back().destination, 2) << c.what << ": later traffic still reaches it";
  }
}

TEST_F(ModuleTest, VersionStringKeepsAllFortyBytes) {
  const std::string text = "NUV Corvane 1.8.2";  // 17 characters
  hub.fill = answering<ReadVersionString_RSP>([&](auto& answer) {
    // The reported length is 17, but the getter does not cut the text there.
    answer.length = 17;
    answer.versionString.setBytes(
        {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  });
  // The result has 40 characters: 17 of text and 23 zero bytes. The padding is built with an
  // explicit count because a zero in a plain literal would end the string.
  EXPECT_EQ(module.getVersionString(), text + std::string(23, '\0'));
  EXPECT_EQ(hub.sent(), (std::vector<Sent>{{2, "ReadVersionString", {}}}));
}

TEST_F(ModuleTest, PassThroughsUseTheModulesAddress) {
  struct Case {
    const char* what;
    std::function<void(Module&)> call;
    Sent expected;
  };
  // Payload bytes follow the argument order. Some calls without arguments still send a fixed byte,
  // such as 1 for getStatus and 0 for getIMUBlockReadConfig.
  const Case cases[] = {
      {"getStatus", [](Module& m) { m.getStatus(); }, {2, "GetModuleStatus", {1}}},
      {"sendKA", [](Module& m) { m.sendKA(); }, {2, "KeepAlive", {}}},
      {"sendFailSafe", [](Module& m) { m.sendFailSafe(); }, {2, "FailSafe", {}}},
      {"setLEDColor",
       [](Module& m) { m.setLEDColor(1, 2, 3); },
       {2, "SetModuleLEDColor", {1, 2, 3}}},
      {"getLEDColor", [](Module& m) { m.getLEDColor(); }, {2, "GetModuleLEDColor", {}}},
      {"setLogLevel", [](Module& m) { m.setLogLevel(4, 1); }, {2, "DebugLogLevel", {4, 1}}},
      {"getBulkData", [](Module& m) { m.getBulkData(); }, {2, "GetBulkInputData", {}}},
      {"enableCharging", [](Module& m) { m.enableCharging(); }, {2, "PhoneChargeControl", {1}}},
      {"disableCharging", [](Module& m) { m.disableCharging(); }, {2, "PhoneChargeControl", {0}}},
      {"chargingEnabled", [](Module& m) { m.chargingEnabled(); }, {2, "PhoneChargeQuery", {}}},
      {"setAllDIO", [](Module& m) { m.setAllDIO(0x0F); }, {2, "SetAllDIOOutputs", {0x0F}}},
      {"getAllDIO", [](Module& m) { m.getAllDIO(); }, {2, "GetAllDIOInputs", {}}},
      {"setIMUBlockReadConfig",
       [](Module& m) { m.setIMUBlockReadConfig(0x1A, 6, 50); },
       {2, "IMUBlockReadConfig", {0x1A, 6, 50}}},
      {"getIMUBlockReadConfig",
       [](Module& m) { m.getIMUBlockReadConfig(); },
       {2, "IMUBlockReadQuery", {0}}},
      {"getBulkMotorData", [](Module& m) { m.getBulkMotorData(); }, {2, "GetBulkMotorData", {}}},
      {"getBulkADCData", [](Module& m) { m.getBulkADCData(); }, {2, "GetBulkADCData", {}}},
      {"getBulkI2CData", [](Module& m) { m.getBulkI2CData(); }, {2, "GetBulkI2CData", {}}},
      {"getBulkServoData", [](Module& m) { m.getBulkServoData(); }, {2, "GetBulkServoData", {}}},
  };
  for (const auto& c : cases) {
    hub.forget();
    c.call(module);
    // Comparing the whole log also proves that a call sends exactly one message.
    EXPECT_EQ(hub.sent(), std::vector<Sent>{c.expected}) << c.what;
  }
}

TEST_F(ModuleTest, PassThroughsWithTextSendTheText) {
  module.getInterface("DEKA");
  module.debugOutput(3, "abc");
  const auto sent = hub.sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].name, "QueryInterface");
  // Only the four letters and the zero after them are compared; the rest of the payload is left
  // open.
  EXPECT_EQ(Bytes(sent[0].payload.begin(), sent[0].payload.begin() + 5),
            (Bytes{'D', 'E', 'K', 'A', 0}));
  EXPECT_EQ(sent[1].name, "InjectDataLogHint");
  // The number comes first, so the text starts at the second byte.
  EXPECT_EQ(Bytes(sent[1].payload.begin(), sent[1].payload.begin() + 4), (Bytes{3, 'a', 'b', 'c'}));
}

TEST_F(ModuleTest, KeepAliveResultTellsASerialFault) {
  EXPECT_NE(module.sendKA().as<ACK>(), nullptr);
  // The first call shows a normal acknowledgement. After the injected fault the same call must
  // return a result that reports it instead of throwing.
  hub.line().failNextOperation();
  EXPECT_TRUE(module.sendKA().isSerialFault());
}

}  // namespace
}  // namespace nuv
