/*
 * Drives a simulated hub inside the test process, one request at a time, and checks both the
 * answer packet and the state the hub keeps. A test builds a HubHarness, with its own HubConfig
 * where the defaults do not suit, and send returns the answer, which as<> casts to the expected
 * type. The first two tests walk the whole catalogue from printDict, split by whether a row has a
 * response; the others look at single features. Hub state lasts from one send to the next within a
 * test, so the order of calls matters there.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "HubHarness.h"
#include "protocol/Registry.h"
#include "sim/NackCode.h"

namespace nuv::sim {
namespace {

using test::as;
using test::Bytes;
using test::HubHarness;

// Narrows to int so that fields compare with plain literals; it suits only values that fit in an
// int.
int value(const NUVBytes& field) { return static_cast<int>(field.toInt()); }

// Commands refused even with a well-formed payload, and the reason.
const std::map<std::string, NackCode> kRefusedWithZeroPayload = {
    {"QueryInterface", NackCode::kUnsupported},
    {"StartProgramDownload", NackCode::kUnsupported},
    {"ProgramDownloadChunk", NackCode::kUnsupported},
    // zero is not an address, a control loop or a read count
    {"SetNewModuleAddress", NackCode::kBadValue},
    {"SetMotorPIDCoefficients", NackCode::kBadValue},
    {"GetMotorPIDCoefficients", NackCode::kBadValue},
    {"I2CReadMultipleBytes", NackCode::kBadValue},
    {"I2CWriteReadMultipleBytes", NackCode::kBadValue},
};

// One hub takes all the requests in turn, so a command that changed its address would break the
// source check for the rows after it. SetNewModuleAddress does not, because its zero payload is
// refused and the hub stays at 2.
TEST(HubCommands, EveryCommandGetsTheAnswerTheCatalogueExpects) {
  HubHarness harness;
  std::uint8_t msgNum = 0;
  for (const auto& [type, row] : printDict()) {
    if (!row.response) continue;
    SCOPED_TRACE(std::string(row.name));
    auto request = row.makePacket();
    // Counting starts at 1, so a refNum left at zero cannot pass for a match on the first request.
    request->header.msgNum = ++msgNum;
    const auto& answer = harness.send(*request);
    EXPECT_EQ(value(answer.header.refNum), msgNum);
    EXPECT_EQ(value(answer.header.source), 2);
    EXPECT_EQ(value(answer.header.destination), 0);
    // A command without an entry must get its catalogue response, so a new command that refuses
    // zeros needs a line in the table.
    const auto refused = kRefusedWithZeroPayload.find(std::string(row.name));
    if (refused == kRefusedWithZeroPayload.end()) {
      EXPECT_EQ(answer.type(), *row.response);
    } else {
      const auto* nack = as<NACK>(answer);
      ASSERT_NE(nack, nullptr);
      EXPECT_EQ(value(nack->payload.nackCode), static_cast<int>(refused->second));
    }
  }
}

TEST(HubCommands, AnswerTypesSentToAHubAreRefusedAsUnsupported) {
  HubHarness harness;
  for (const auto& [type, row] : printDict()) {
    if (row.response) continue;
    SCOPED_TRACE(std::string(row.name));
    auto packet = row.makePacket();
    const auto* nack = as<NACK>(harness.send(*packet));
    ASSERT_NE(nack, nullptr);
    EXPECT_EQ(value(nack->payload.nackCode), static_cast<int>(NackCode::kUnsupported));
  }
}

TEST(HubCommands, AnswersCountTheirOwnMessageNumbers) {
  HubHarness harness;
  for (int expected = 0; expected < 3; ++expected) {
    EXPECT_EQ(value(harness.send<KeepAlive>().header.msgNum), expected);
  }
}

TEST(HubCommands, ModuleStatusReportsFailSafeAndClearsOnRequest) {
  HubHarness harness;
  // Set directly in the state, so that FailSafe has running outputs to switch off.
  harness.hub.state().motors[1].enabled = true;
  harness.hub.state().servos[4].enabled = true;
  EXPECT_EQ(value(as<ACK>(harness.send<KeepAlive>())->payload.attnReq), 0);
  EXPECT_EQ(value(as<ACK>(harness.send<FailSafe>())->payload.attnReq), 1);
  EXPECT_FALSE(harness.hub.state().motors[1].enabled);
  EXPECT_FALSE(harness.hub.state().servos[4].enabled);

  const auto status = [&](int clear) {
    return value(
        as<GetModuleStatus_RSP>(harness.send<GetModuleStatus>([clear](GetModuleStatus_Payload& p) {
          p.clearStatus = clear;
        }))->payload.statusWord);
  };
  // Reading with clear 0 leaves the word in place for the second read. Reading with clear 1
  // returns the word as it stood before clearing, so only the third read gives 0.
  EXPECT_EQ(status(0), ModuleState::kFailSafeOccurred);
  EXPECT_EQ(status(1), ModuleState::kFailSafeOccurred);
  EXPECT_EQ(status(1), 0);
  EXPECT_EQ(value(as<ACK>(harness.send<KeepAlive>())->payload.attnReq), 0);
  EXPECT_EQ(harness.hub.state().module.failSafes, 1u);
  // The two KeepAlive requests count; FailSafe and the status reads do not.
  EXPECT_EQ(harness.hub.state().module.keepAlives, 2u);
}

TEST(HubCommands, LedColourAndPatternReadBackAsStored) {
  HubHarness harness;
  harness.send<SetModuleLEDColor>([](SetModuleLEDColor_Payload& p) {
    p.redPower = 255;
    p.greenPower = 0;
    p.bluePower = 16;
  });
  const auto* color = as<GetModuleLEDColor_RSP>(harness.send<GetModuleLEDColor>());
  ASSERT_NE(color, nullptr);
  EXPECT_EQ(value(color->payload.redPower), 255);
  EXPECT_EQ(value(color->payload.greenPower), 0);
  EXPECT_EQ(value(color->payload.bluePower), 16);

  harness.send<SetModuleLEDPattern>([](SetModuleLEDPattern_Payload& p) {
    p.rgbtStep0 = 0xFF00000A;
    p.rgbtStep14 = 0x00FF0005;
    p.rgbtStep15 = 0x01020304;
  });
  const auto* pattern = as<GetModuleLEDPattern_RSP>(harness.send<GetModuleLEDPattern>());
  ASSERT_NE(pattern, nullptr);
  // Compared without value(), because 0xFF00000A is too large for an int.
  EXPECT_EQ(pattern->payload.rgbtStep0.toInt(), 0xFF00000A);
  EXPECT_EQ(pattern->payload.rgbtStep1.toInt(), 0);
  EXPECT_EQ(pattern->payload.rgbtStep14.toInt(), 0x00FF0005);
  EXPECT_EQ(pattern->payload.rgbtStep15.toInt(), 0x01020304);
}

TEST(HubCommands, VersionTextTravelsWithItsLength) {
  HubConfig config;
  config.version = "ABC 1.2";
  HubHarness harness(config);
  const auto* version = as<ReadVersionString_RSP>(harness.send<ReadVersionString>());
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(value(version->payload.length), 7);
  auto bytes = version->payload.versionString.wireForm();
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 7), "ABC 1.2");
  // The text field is 40 bytes wide: 7 characters, then 33 zeros. One length byte and 11 bytes of
  // framing bring the packet to 52.
  EXPECT_EQ(std::count(bytes.begin() + 7, bytes.end(), 0), 33);
  EXPECT_EQ(harness.lastAnswerBytes().size(), 52u);
}

TEST(HubCommands, HubWideSettingsAreKept) {
  HubHarness harness;
  harness.send<PhoneChargeControl>([](PhoneChargeControl_Payload& p) { p.enable = 1; });
  EXPECT_EQ(value(as<PhoneChargeQuery_RSP>(harness.send<PhoneChargeQuery>())->payload.enable), 1);
  harness.send<PhoneChargeControl>([](PhoneChargeControl_Payload& p) { p.enable = 0; });
  EXPECT_EQ(value(as<PhoneChargeQuery_RSP>(harness.send<PhoneChargeQuery>())->payload.enable), 0);

  harness.send<DebugLogLevel>([](DebugLogLevel_Payload& p) {
    p.groupNumber = 3;
    p.verbosityLevel = 2;
  });
  harness.send<InjectDataLogHint>([](InjectDataLogHint_Payload& p) {
    // The length decides how much of the text is kept: 5 of these 7 bytes, which drops both
    // exclamation marks.
    p.length = 5;
    p.hintText.setBytes(Bytes{'h', 'e', 'l', 'l', 'o', '!', '!'});
  });
  const ModuleState& module = harness.hub.state().module;
  EXPECT_EQ(module.debugLevels.at(3), 2);
  EXPECT_EQ(module.dataLogHint, "hello");
}

TEST(HubCommands, AddressChangeIsAcknowledgedFromTheOldAddress) {
  HubHarness harness;
  const auto& ack = harness.send<SetNewModuleAddress>(
      [](SetNewModuleAddress_Payload& p) { p.moduleAddress = 9; });
  ASSERT_NE(as<ACK>(ack), nullptr);
  EXPECT_EQ(value(ack.header.source), 2);
  EXPECT_EQ(harness.hub.address(), 9);
  EXPECT_EQ(value(harness.send<KeepAlive>().header.source), 9);

  // 0 is no address and 255 is the broadcast address, so neither can belong to one hub. Both
  // refusals must leave the hub at 9.
  for (const int bad : {0, 255}) {
    const auto* nack = as<NACK>(harness.send<SetNewModuleAddress>(
        [bad](SetNewModuleAddress_Payload& p) { p.moduleAddress = bad; }));
    ASSERT_NE(nack, nullptr);
    EXPECT_EQ(value(nack->payload.nackCode), static_cast<int>(NackCode::kBadValue));
  }
  EXPECT_EQ(harness.hub.address(), 9);
}

TEST(HubCommands, DiscoveryCarriesTheConfiguredParent) {
  HubConfig config;
  // Differs from the default address 2, so the source checked below can only come from the
  // configuration.
  config.address = 7;
  config.parent = 0;
  HubHarness harness(config);
  const auto& answer = harness.send<Discovery>();
  EXPECT_EQ(value(as<Discovery_RSP>(answer)->payload.parent), 0);
  EXPECT_EQ(value(answer.header.source), 7);
}

}  // namespace
}  // namespace nuv::sim
