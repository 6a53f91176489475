/*
 * Compares the message registry with a hand-written table of the protocol. The table gives each
 * message's name, type number, expected answer and packet length; the tests look the number up
 * with findRow, build a packet from the row and compare. Separate tests check the rule that ties a
 * response number to its command, the longest lengths, which size the framer and stream in other
 * tests, and a payload record that is used without a packet around it.
 */
#include "protocol/Registry.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "protocol/NUVmessages.h"

namespace nuv {
namespace {

// The hub's catalogue as its protocol tables list it: class name, packet type,
// expected answer (empty for answers) and packet length on the wire.
struct Expected {
  const char* name;
  // Responses have the top bit set: 0x1016 is a command and 0x9016 its response.
  std::uint16_t number;
  // Holds a name rather than a number, so a row whose answer points at the wrong class fails with
  // a readable message.
  const char* answer;
  // Counts the whole packet with its fields at full width: 11 bytes of header and checksum plus
  // the payload. KeepAlive has no payload and takes 11, while ReadVersionString_RSP takes 11 + 1 +
  // 40 = 52. A received packet may be shorter when its last field is cut.
  int length;
};
// Written out by hand and not derived from the registry, so that a wrong number or field width
// there shows up as a difference. A new message needs a row here and new totals in the
// NumberingRules test.
const Expected kCatalogue[] = {
    {"ACK", 0x7F01, "", 12},
    {"NACK", 0x7F02, "", 12},
    {"GetModuleStatus", 0x7F03, "GetModuleStatus_RSP", 12},
    {"KeepAlive", 0x7F04, "ACK", 11},
    {"FailSafe", 0x7F05, "ACK", 11},
    {"SetNewModuleAddress", 0x7F06, "ACK", 12},
    {"QueryInterface", 0x7F07, "QueryInterface_RSP", 132},
    {"StartProgramDownload", 0x7F08, "ACK", 11},
    {"ProgramDownloadChunk", 0x7F09, "ACK", 11},
    {"SetModuleLEDColor", 0x7F0A, "ACK", 14},
    {"GetModuleLEDColor", 0x7F0B, "GetModuleLEDColor_RSP", 11},
    {"SetModuleLEDPattern", 0x7F0C, "ACK", 75},
    {"GetModuleLEDPattern", 0x7F0D, "GetModuleLEDPattern_RSP", 11},
    {"DebugLogLevel", 0x7F0E, "ACK", 13},
    {"Discovery", 0x7F0F, "Discovery_RSP", 11},
    {"GetBulkInputData", 0x1000, "GetBulkInputData_RSP", 11},
    {"PhoneChargeControl", 0x102C, "ACK", 12},
    {"PhoneChargeQuery", 0x102D, "PhoneChargeQuery_RSP", 11},
    {"InjectDataLogHint", 0x102E, "ACK", 133},
    {"ReadVersionString", 0x1030, "ReadVersionString_RSP", 11},
    {"GetBulkMotorData", 0x1037, "GetBulkMotorData_RSP", 11},
    {"GetBulkADCData", 0x1038, "GetBulkADCData_RSP", 11},
    {"GetBulkI2CData", 0x1039, "GetBulkI2CData_RSP", 11},
    {"GetBulkServoData", 0x1040, "GetBulkServoData_RSP", 11},
    {"GetModuleStatus_RSP", 0xFF03, "", 13},
    {"QueryInterface_RSP", 0xFF07, "", 15},
    {"GetModuleLEDColor_RSP", 0xFF0B, "", 14},
    {"GetModuleLEDPattern_RSP", 0xFF0D, "", 75},
    {"Discovery_RSP", 0xFF0F, "", 12},
    {"GetBulkInputData_RSP", 0x9000, "", 152},
    {"PhoneChargeQuery_RSP", 0x902D, "", 12},
    {"ReadVersionString_RSP", 0x9030, "", 52},
    {"GetBulkMotorData_RSP", 0x9037, "", 44},
    {"GetBulkADCData_RSP", 0x9038, "", 43},
    {"GetBulkI2CData_RSP", 0x9039, "", 70},
    {"GetBulkServoData_RSP", 0x9040, "", 39},
    {"SetSingleDIOOutput", 0x1001, "ACK", 13},
    {"SetAllDIOOutputs", 0x1002, "ACK", 12},
    {"SetDIODirection", 0x1003, "ACK", 13},
    {"GetDIODirection", 0x1004, "GetDIODirection_RSP", 12},
    {"GetSingleDIOInput", 0x1005, "GetSingleDIOInput_RSP", 12},
    {"GetAllDIOInputs", 0x1006, "GetAllDIOInputs_RSP", 11},
    {"GetADC", 0x1007, "GetADC_RSP", 13},
    {"SetMotorChannelMode", 0x1008, "ACK", 14},
    {"GetMotorChannelMode", 0x1009, "GetMotorChannelMode_RSP", 12},
    {"SetMotorChannelEnable", 0x100A, "ACK", 13},
    {"GetMotorChannelEnable", 0x100B, "GetMotorChannelEnable_RSP", 12},
    {"SetMotorChannelCurrentAlertLevel", 0x100C, "ACK", 14},
    {"GetMotorChannelCurrentAlertLevel", 0x100D, "GetMotorChannelCurrentAlertLevel_RSP", 12},
    {"ResetMotorEncoder", 0x100E, "ACK", 12},
    {"SetMotorConstantPower", 0x100F, "ACK", 14},
    {"GetMotorConstantPower", 0x1010, "GetMotorConstantPower_RSP", 12},
    {"SetMotorTargetVelocity", 0x1011, "ACK", 14},
    {"GetMotorTargetVelocity", 0x1012, "GetMotorTargetVelocity_RSP", 12},
    {"SetMotorTargetPosition", 0x1013, "ACK", 18},
    {"GetMotorTargetPosition", 0x1014, "GetMotorTargetPosition_RSP", 12},
    {"GetMotorAtTarget", 0x1015, "GetMotorAtTarget_RSP", 12},
    {"GetMotorEncoderPosition", 0x1016, "GetMotorEncoderPosition_RSP", 12},
    {"SetMotorPIDCoefficients", 0x1017, "ACK", 25},
    {"GetMotorPIDCoefficients", 0x1018, "GetMotorPIDCoefficients_RSP", 13},
    {"GetBulkPIDData", 0x1031, "GetBulkPIDData_RSP", 12},
    {"SetPWMConfiguration", 0x1019, "ACK", 14},
    {"GetPWMConfiguration", 0x101A, "GetPWMConfiguration_RSP", 12},
    {"SetPWMPulseWidth", 0x101B, "ACK", 14},
    {"GetPWNPulseWidth", 0x101C, "GetPWNPulseWidth_RSP", 12},
    {"SetPWMEnable", 0x101D, "ACK", 13},
    {"GetPWMEnable", 0x101E, "GetPWMEnable_RSP", 12},
    {"SetServoConfiguration", 0x101F, "ACK", 14},
    {"GetServoConfiguration", 0x1020, "GetServoConfiguration_RSP", 12},
    {"SetServoPulseWidth", 0x1021, "ACK", 14},
    {"GetServoPulseWidth", 0x1022, "GetServoPulseWidth_RSP", 12},
    {"SetServoEnable", 0x1023, "ACK", 13},
    {"GetServoEnable", 0x1024, "GetServoEnable_RSP", 12},
    {"I2CWriteSingleByte", 0x1025, "ACK", 14},
    {"I2CWriteMultipleBytes", 0x1026, "ACK", 135},
    {"I2CReadSingleByte", 0x1027, "ACK", 13},
    {"I2CReadMultipleBytes", 0x1028, "ACK", 14},
    {"I2CReadStatusQuery", 0x1029, "I2CReadStatusQuery_RSP", 12},
    {"I2CWriteStatusQuery", 0x102A, "I2CWriteStatusQuery_RSP", 12},
    {"I2CConfigureChannel", 0x102B, "ACK", 13},
    {"I2CConfigureQuery", 0x102F, "I2CConfigureQuery_RSP", 12},
    {"I2CBlockReadConfig", 0x1032, "ACK", 16},
    {"I2CBlockReadQuery", 0x1033, "I2CBlockReadQuery_RSP", 12},
    {"I2CWriteReadMultipleBytes", 0x1034, "ACK", 15},
    {"IMUBlockReadConfig", 0x1035, "ACK", 14},
    {"IMUBlockReadQuery", 0x1036, "IMUBlockReadQuery_RSP", 12},
    {"GetDIODirection_RSP", 0x9004, "", 12},
    {"GetSingleDIOInput_RSP", 0x9005, "", 12},
    {"GetAllDIOInputs_RSP", 0x9006, "", 12},
    {"GetADC_RSP", 0x9007, "", 13},
    {"GetMotorChannelMode_RSP", 0x9009, "", 13},
    {"GetMotorChannelEnable_RSP", 0x900B, "", 12},
    {"GetMotorChannelCurrentAlertLevel_RSP", 0x900D, "", 13},
    {"GetMotorConstantPower_RSP", 0x9010, "", 13},
    {"GetMotorTargetVelocity_RSP", 0x9012, "", 13},
    {"GetMotorTargetPosition_RSP", 0x9014, "", 17},
    {"GetMotorAtTarget_RSP", 0x9015, "", 12},
    {"GetMotorEncoderPosition_RSP", 0x9016, "", 15},
    {"GetMotorPIDCoefficients_RSP", 0x9018, "", 23},
    {"GetBulkPIDData_RSP", 0x9031, "", 87},
    {"GetPWMConfiguration_RSP", 0x901A, "", 13},
    {"GetPWNPulseWidth_RSP", 0x901C, "", 12},
    {"GetPWMEnable_RSP", 0x901E, "", 12},
    {"GetServoConfiguration_RSP", 0x9020, "", 13},
    {"GetServoPulseWidth_RSP", 0x9022, "", 13},
    {"GetServoEnable_RSP", 0x9024, "", 12},
    {"I2CReadStatusQuery_RSP", 0x9029, "", 134},
    {"I2CWriteStatusQuery_RSP", 0x902A, "", 13},
    {"I2CConfigureQuery_RSP", 0x902F, "", 12},
    {"I2CBlockReadQuery_RSP", 0x9033, "", 15},
    {"IMUBlockReadQuery_RSP", 0x9036, "", 14},
};

TEST(Registry, EveryRowMatchesTheProtocolTables) {
  const auto& rows = printDict();
  // The loop below only finds table entries that the registry lacks. Equal sizes, with the table's
  // numbers all different, also rule out a registry row that the table does not list.
  EXPECT_EQ(rows.size(), std::size(kCatalogue));
  for (const auto& expected : kCatalogue) {
    // Adds the message name to any failure inside the loop, since the checks themselves mostly
    // show bare numbers.
    SCOPED_TRACE(expected.name);
    const RegistryRow* row = findRow(expected.number);
    // Ends the test here, because the lines below read through the pointer.
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->name, expected.name);
    const auto packet = row->makePacket();
    // The number is checked on the built packet as well as by lookup, which catches a row filed
    // under one type that creates a message of another.
    EXPECT_EQ(packet->type(), expected.number);
    // A new packet already knows its length before it is encoded, worked out from the widths of
    // its fields.
    EXPECT_EQ(packet->header.length, expected.length);
    // Covers ACK and NACK as well as the _RSP messages: none of them expects an answer, so the row
    // must hold no response type at all.
    if (*expected.answer == '\0') {
      EXPECT_FALSE(row->response.has_value());
    } else {
      ASSERT_TRUE(row->response.has_value());
      // The row stores the answer as a type number, so a second lookup turns it into the name to
      // compare.
      EXPECT_EQ(findRow(*row->response)->name, expected.answer);
    }
  }
}

TEST(Registry, NumberingRules) {
  int commands = 0;
  int responses = 0;
  for (const auto& [type, row] : printDict()) {
    // The map key alone decides the group. ACK and NACK lack the response bit and are therefore
    // counted as commands, although they answer other messages.
    if (type & RESPONSE_BIT) {
      ++responses;
      // Every response answers the command whose number it carries.
      const RegistryRow* command = findRow(type & ~RESPONSE_BIT);
      ASSERT_NE(command, nullptr) << row.name;
      EXPECT_EQ(std::string(command->name) + "_RSP", row.name);
      // Checks the link in the other direction. A command without a response type fails too,
      // because an empty optional never equals a number.
      EXPECT_EQ(command->response, type);
    } else {
      ++commands;
    }
  }
  // Together these make 111, the number of rows in the table above; adding a message changes one
  // of them.
  EXPECT_EQ(commands, 74);
  EXPECT_EQ(responses, 37);
  // The enumerations repeat numbers that the registry also holds, so one pair is compared here:
  // 0x1040 with the response bit added is 0x9040.
  EXPECT_EQ(static_cast<std::uint16_t>(MsgNum::GetBulkServoData), 0x1040);
  EXPECT_EQ(static_cast<std::uint16_t>(RespNum::GetBulkServoData_RSP), 0x9040);
  EXPECT_EQ(findTypeByName("KeepAlive"), 0x7F04);
  // An unknown name gives an empty result instead of an exception, so callers must check it before
  // use.
  EXPECT_FALSE(findTypeByName("NoSuchMessage").has_value());
}

TEST(Registry, LongestPackets) {
  EXPECT_EQ(longestAnswerLength(), 152u);  // GetBulkInputData_RSP
  // The longest command, I2CWriteMultipleBytes, has 135 bytes, so the longest answer also sets the
  // overall limit. A message longer than 152 would raise the limit of framers and streams built
  // with this value.
  EXPECT_EQ(longestPacketLength(), 152u);
}

TEST(Registry, RecordWithoutMessage) {
  TunnelReadDebugPort_RSP_Payload record;
  // A record alone counts only its payload bytes; the 11 bytes of header and checksum come with a
  // packet.
  EXPECT_EQ(record.wireLength(), 122u);
  // Members are listed in wire order, so the first one is the first to be encoded.
  EXPECT_EQ(record.members().front().name, "numBytes");
}

}  // namespace
}  // namespace nuv
