/*
 * Runs the module operations of NUVcomm against a fake hub and checks both directions: the packet
 * a call puts on the line and the value or error it hands back. A test first shapes the hub's
 * behaviour through fill, silent or nackTypes, then makes the call, then decodes the newest packet
 * or inspects the result. Failure reaches the caller in different ways: some operations return the
 * outcome, the field getter tried here throws LinkError with a reason, and setNewModuleAddress
 * stays quiet.
 */
#include <gtest/gtest.h>

#include "link/NUVcomm.h"
#include "protocol/NUVmessages.h"
#include "protocol/Registry.h"
#include "tests/support/FakeHub.h"
#include "tests/support/ScriptedLine.h"

namespace nuv {
namespace {

using test::Bytes;
using test::ScriptedLine;

class ModuleCommands : public testing::Test {
 protected:
  // The decoded command the hub received last.
  std::unique_ptr<NUVPacket> lastCommand() {
    // Needs at least one packet on the line, since back() of an empty list is undefined. It sees
    // only the newest packet, so read it before the next call.
    return decodePacket(hub.line().written().back().bytes);
  }

  test::FakeHub hub;
  // Both references point into hub, which must stay declared above them because members are
  // initialised in declaration order.
  NUVcomm& comm = hub.comm();
  ScriptedLine& line = hub.line();
};

TEST_F(ModuleCommands, GetModuleStatusAlwaysClearsAndReturnsMotorAlerts) {
  hub.fill = [](NUVPacket& p, const NUVPacket&) {
    auto& status = dynamic_cast<GetModuleStatus_RSP&>(p);
    // The two fields get different values, so a getter that returned the status word (0x55)
    // instead of the alerts (0x0A) would fail.
    status.payload.statusWord = 0x55;
    status.payload.motorAlerts = 0x0A;
  };
  EXPECT_EQ(comm.getModuleStatus(3), 0x0A);
  // The whole packet is compared, so a change to the framing or to the request's flag fails here
  // as well as a wrong address.
  EXPECT_EQ(line.written().back().bytes,
            (Bytes{0x51, 0x46, 0x0C, 0x00, 0x03, 0x00, 0x00, 0x00, 0x03, 0x7F, 0x01, 0x29}));
}

TEST_F(ModuleCommands, FieldGettersReturnTheAnswersFields) {
  // One filler serves all the queries below: the cast that matches the answer's type picks the
  // branch.
  hub.fill = [](NUVPacket& p, const NUVPacket&) {
    if (auto* query = dynamic_cast<QueryInterface_RSP*>(&p)) {
      query->payload.packetID = 0x1234;
      query->payload.numValues = 7;
    } else if (auto* colour = dynamic_cast<GetModuleLEDColor_RSP*>(&p)) {
      colour->payload.redPower = 1;
      colour->payload.greenPower = 2;
      colour->payload.bluePower = 3;
    } else if (auto* charge = dynamic_cast<PhoneChargeQuery_RSP*>(&p)) {
      charge->payload.enable = 1;
    } else if (auto* version = dynamic_cast<ReadVersionString_RSP*>(&p)) {
      const std::string text = "HW 2.0";
      version->payload.versionString.setBytes(
          {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    }
  };
  const auto [packetID, numValues] = comm.queryInterface(2, "DEKA");
  EXPECT_EQ(packetID, 0x1234);
  EXPECT_EQ(numValues, 7);
  const auto name = lastCommand()->payloadRecord().find("interfaceName")->wireForm();
  // The explicit length 5 keeps the terminating zero in the expected text; without it the string
  // would stop after "DEKA" and the terminator would go unchecked.
  EXPECT_EQ(std::string(name.begin(), name.begin() + 5), std::string("DEKA\0", 5));

  const auto [red, green, blue] = comm.getModuleLEDColor(2);
  EXPECT_TRUE(red == 1 && green == 2 && blue == 3);
  EXPECT_EQ(comm.phoneChargeQuery(2), 1);
  const auto version = comm.readVersionString(2).wireForm();
  // The field keeps its full width of 40 bytes although only the six of "HW 2.0" were set.
  ASSERT_EQ(version.size(), 40u);
  EXPECT_EQ(std::string(version.begin(), version.begin() + 6), "HW 2.0");
}

TEST_F(ModuleCommands, SettersSendTheirArgumentsInWireOrder) {
  struct Case {
    const char* what;
    std::function<void(NUVcomm&)> call;
    std::uint16_t type;
    Bytes payload;
  };
  LEDPattern pattern;
  pattern.set_step(0, 255, 0, 0, 10);
  // Sixteen steps of four bytes make 64. In step 0 the last argument goes out first: 10 lands in
  // byte 0 and the 255 in byte 3.
  Bytes patternPayload(64, 0);
  patternPayload[0] = 0x0A;
  patternPayload[3] = 0xFF;
  // The number 3 takes byte 0 and the text starts at byte 1; the rest stays zero up to the fixed
  // 122 bytes, however short the text is.
  Bytes hint(122, 0);
  hint[0] = 3;
  hint[1] = 'a';
  hint[2] = 'b';
  hint[3] = 'c';
  const Case cases[] = {
      {"failSafe", [](NUVcomm& c) { c.failSafe(2); }, FailSafe::kType, {}},
      {"setNewModuleAddress",
       [](NUVcomm& c) { c.setNewModuleAddress(2, 9); },
       SetNewModuleAddress::kType,
       {9}},
      {"setModuleLEDColor",
       [](NUVcomm& c) { c.setModuleLEDColor(2, 255, 0, 16); },
       SetModuleLEDColor::kType,
       {0xFF, 0x00, 0x10}},
      {"setModuleLEDPattern", [&](NUVcomm& c) { c.setModuleLEDPattern(2, pattern); },
       SetModuleLEDPattern::kType, patternPayload},
      {"unset pattern sends sixteen zero steps",
       [](NUVcomm& c) { c.setModuleLEDPattern(2, LEDPattern{}); }, SetModuleLEDPattern::kType,
       Bytes(64, 0)},
      {"debugLogLevel", [](NUVcomm& c) { c.debugLogLevel(2, 4, 1); }, DebugLogLevel::kType, {4, 1}},
      {"phoneChargeControl",
       [](NUVcomm& c) { c.phoneChargeControl(2, 1); },
       PhoneChargeControl::kType,
       {1}},
      {"injectDataLogHint", [](NUVcomm& c) { c.injectDataLogHint(2, 3, "abc"); },
       InjectDataLogHint::kType, hint},
  };
  // Where a setter takes several values they differ, so a swap shows: the colour 255, 0, 16 has to
  // go out as FF 00 10.
  for (const auto& c : cases) {
    c.call(comm);
    const auto command = lastCommand();
    EXPECT_EQ(command->type(), c.type) << c.what;
    EXPECT_EQ(command->header.destination, 2) << c.what;
    EXPECT_EQ(command->payloadRecord().wireForm(), c.payload) << c.what;
  }
}

TEST_F(ModuleCommands, ResultReturningOperationsPassTheOutcomeOn) {
  EXPECT_NE(comm.keepAlive(2).as<ACK>(), nullptr);
  EXPECT_NE(comm.getBulkMotorData(2).as<GetBulkMotorData_RSP>(), nullptr);
  EXPECT_NE(comm.getBulkADCData(2).as<GetBulkADCData_RSP>(), nullptr);
  EXPECT_NE(comm.getBulkI2CData(2).as<GetBulkI2CData_RSP>(), nullptr);
  EXPECT_NE(comm.getBulkServoData(2).as<GetBulkServoData_RSP>(), nullptr);
  EXPECT_NE(comm.getBulkInputData(2).as<GetBulkInputData_RSP>(), nullptr);
  EXPECT_NE(comm.getModuleLEDPattern(2).as<GetModuleLEDPattern_RSP>(), nullptr);
  hub.silent = true;
  EXPECT_TRUE(comm.keepAlive(2).isSilence());
  // The hub is still silent here, so the result has to tell a failed line operation from a missing
  // answer.
  line.failNextOperation();
  EXPECT_TRUE(comm.keepAlive(2).isSerialFault());
}

TEST_F(ModuleCommands, FieldGettersThrowWithTheReason) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    LinkError::Reason reason;
  };
  const Case cases[] = {
      {"silence", [&] { hub.silent = true; }, LinkError::Reason::NoAnswer},
      {"NACK", [&] { hub.nackTypes = {GetModuleStatus::kType}; },
       LinkError::Reason::UnexpectedAnswer},
      {"serial fault", [&] { line.failNextOperation(); }, LinkError::Reason::SerialFault},
  };
  for (const auto& c : cases) {
    // The cases share one hub, so the switches of the previous case are cleared and the line is
    // opened again first. arrange() has to come after this, or the reset would undo it.
    hub.silent = false;
    hub.nackTypes.clear();
    line.open("/dev/scripted");
    c.arrange();
    try {
      comm.getModuleStatus(2);
      // Reached only when the getter returned instead of throwing.
      ADD_FAILURE() << c.what << ": no error";
    } catch (const LinkError& error) {
      EXPECT_EQ(error.reason(), c.reason) << c.what;
    }
  }
  // Operations that return nothing never throw.
  hub.silent = true;
  EXPECT_NO_THROW(comm.setNewModuleAddress(2, 3));
}

}  // namespace
}  // namespace nuv
