/*
 * Checks how the Motor class and its free functions turn calls into hub messages and turn answers
 * back into numbers. Setter and getter tests run tables of calls and compare the full message log,
 * with multi-byte values written out low byte first. Decoding tests install a handler in hub.fill
 * that writes chosen fields into the answer, then check which getters convert to signed or scaled
 * values and which return the raw field. The rest covers start-up order, changed addresses and
 * refused requests.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>

#include "device/NUVMotor.h"
#include "link/LinkError.h"
#include "protocol/NUVmessages.h"
#include "tests/support/FakeHub.h"

namespace nuv {
namespace {

using test::answering;
using test::Bytes;
using test::FakeHub;
using Sent = FakeHub::Sent;

constexpr int kHub = 2;

class MotorTest : public testing::Test {
 protected:
  FakeHub hub;
  // Channel 1 is the first byte of the per-motor payloads below, distinct from the hub address 2.
  Motor motor{hub.comm(), 1, kHub};
};

TEST_F(MotorTest, SettersSendTheirValuesInWireOrder) {
  struct Case {
    const char* what;
    std::function<void(Motor&)> call;
    Sent expected;
  };
  // Words go out low byte first: 1500 is 0x05DC, sent as 0xDC, 0x05, and -32000 is 0x8300, sent as
  // 0x00, 0x83. Fractional power loses its fraction toward zero, so -12.9 becomes -12, or 0xFFF4,
  // and not -13. The target current and the current limit share one message, so setting either
  // overwrites the other.
  const Case cases[] = {
      {"setMode",
       [](Motor& m) { m.setMode(MODE_POSITION_TARGET, BRAKE_AT_ZERO); },
       {kHub, "SetMotorChannelMode", {1, 2, 0}}},
      {"enable", [](Motor& m) { m.enable(); }, {kHub, "SetMotorChannelEnable", {1, 1}}},
      {"disable", [](Motor& m) { m.disable(); }, {kHub, "SetMotorChannelEnable", {1, 0}}},
      {"setCurrentLimit",
       [](Motor& m) { m.setCurrentLimit(1500); },
       {kHub, "SetMotorChannelCurrentAlertLevel", {1, 0xDC, 0x05}}},
      {"setTargetCurrent is the alert level",
       [](Motor& m) { m.setTargetCurrent(1500); },
       {kHub, "SetMotorChannelCurrentAlertLevel", {1, 0xDC, 0x05}}},
      {"resetEncoder", [](Motor& m) { m.resetEncoder(); }, {kHub, "ResetMotorEncoder", {1}}},
      {"resetPosition", [](Motor& m) { m.resetPosition(); }, {kHub, "ResetMotorEncoder", {1}}},
      {"full reverse power",
       [](Motor& m) { m.setPower(-32000); },
       {kHub, "SetMotorConstantPower", {1, 0x00, 0x83}}},
      {"full forward power",
       [](Motor& m) { m.setPower(32000); },
       {kHub, "SetMotorConstantPower", {1, 0x00, 0x7D}}},
      {"fractional power truncated",
       [](Motor& m) { m.setPower(12.9); },
       {kHub, "SetMotorConstantPower", {1, 0x0C, 0x00}}},
      {"negative fraction truncated toward zero",
       [](Motor& m) { m.setPower(-12.9); },
       {kHub, "SetMotorConstantPower", {1, 0xF4, 0xFF}}},
      {"setTargetVelocity",
       [](Motor& m) { m.setTargetVelocity(-2); },
       {kHub, "SetMotorTargetVelocity", {1, 0xFE, 0xFF}}},
      {"setTargetPosition",
       [](Motor& m) { m.setTargetPosition(-1, 20); },
       {kHub, "SetMotorTargetPosition", {1, 0xFF, 0xFF, 0xFF, 0xFF, 0x14, 0x00}}},
  };
  for (const auto& c : cases) {
    hub.forget();
    c.call(motor);
    // The whole log is compared, so an extra message fails the case as surely as a wrong one.
    EXPECT_EQ(hub.sent(), std::vector<Sent>{c.expected}) << c.what;
  }
}

TEST_F(MotorTest, PIDCoefficientsTravelAsQ16TruncatedTowardZero) {
  struct Case {
    const char* what;
    std::function<void(Motor&)> call;
    Bytes payload;  // channel, mode, p, i, d
  };
  // Coefficients are multiplied by 65536 and cut to 32-bit integers. 1.25 becomes 81920, or
  // 0x00014000; 0.001 gives 65.536 and is cut to 65, or 0x41; -0.25 becomes -16384, or 0xFFFFC000.
  // The second byte selects the loop: 1 for velocity, 2 for position, 3 for current.
  const Case cases[] = {
      {"position loop, one half",
       [](Motor& m) { m.setPositionPID(0.5, 0, 0); },
       {1, 2, 0x00, 0x80, 0x00, 0x00, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"velocity loop, 1.25 / 0.001 / -0.25",
       [](Motor& m) { m.setVelocityPID(1.25, 0.001, -0.25); },
       {1, 1, 0x00, 0x40, 0x01, 0x00, 0x41, 0x00, 0x00, 0x00, 0x00, 0xC0, 0xFF, 0xFF}},
      {"current loop",
       [](Motor& m) { m.setCurrentPID(0, 0, 1); },
       {1, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x01, 0x00}},
  };
  for (const auto& c : cases) {
    hub.forget();
    c.call(motor);
    EXPECT_EQ(hub.sent(), (std::vector<Sent>{{kHub, "SetMotorPIDCoefficients", c.payload}}))
        << c.what;
  }
}

TEST_F(MotorTest, GettersAskForTheirChannelAndLoop) {
  struct Case {
    const char* what;
    std::function<void(Motor&)> call;
    Sent expected;
  };
  // Two getters have no message of their own: velocity comes from the hub-wide bulk read, which
  // takes no channel, and current comes from an ADC channel offset by 8. The PID getters share one
  // message and differ only in the mode byte.
  const Case cases[] = {
      {"getMode", [](Motor& m) { m.getMode(); }, {kHub, "GetMotorChannelMode", {1}}},
      {"isEnabled", [](Motor& m) { m.isEnabled(); }, {kHub, "GetMotorChannelEnable", {1}}},
      {"getCurrentLimit",
       [](Motor& m) { m.getCurrentLimit(); },
       {kHub, "GetMotorChannelCurrentAlertLevel", {1}}},
      {"getTargetCurrent",
       [](Motor& m) { m.getTargetCurrent(); },
       {kHub, "GetMotorChannelCurrentAlertLevel", {1}}},
      {"getPower", [](Motor& m) { m.getPower(); }, {kHub, "GetMotorConstantPower", {1}}},
      {"getTargetVelocity",
       [](Motor& m) { m.getTargetVelocity(); },
       {kHub, "GetMotorTargetVelocity", {1}}},
      {"getTargetPosition",
       [](Motor& m) { m.getTargetPosition(); },
       {kHub, "GetMotorTargetPosition", {1}}},
      {"isAtTarget", [](Motor& m) { m.isAtTarget(); }, {kHub, "GetMotorAtTarget", {1}}},
      {"getPosition", [](Motor& m) { m.getPosition(); }, {kHub, "GetMotorEncoderPosition", {1}}},
      {"getVelocity", [](Motor& m) { m.getVelocity(); }, {kHub, "GetBulkInputData", {}}},
      {"getCurrent reads ADC channel 8 + 1",
       [](Motor& m) { m.getCurrent(); },
       {kHub, "GetADC", {9, 0}}},
      {"getCurrentPID",
       [](Motor& m) { m.getCurrentPID(); },
       {kHub, "GetMotorPIDCoefficients", {1, 3}}},
      {"getVelocityPID",
       [](Motor& m) { m.getVelocityPID(); },
       {kHub, "GetMotorPIDCoefficients", {1, 1}}},
      {"getPositionPID",
       [](Motor& m) { m.getPositionPID(); },
       {kHub, "GetMotorPIDCoefficients", {1, 2}}},
      {"getBulkPIDData", [](Motor& m) { m.getBulkPIDData(); }, {kHub, "GetBulkPIDData", {1}}},
  };
  for (const auto& c : cases) {
    hub.forget();
    c.call(motor);
    EXPECT_EQ(hub.sent(), std::vector<Sent>{c.expected}) << c.what;
  }
}

TEST_F(MotorTest, PIDCoefficientsReadBackUnsignedOverQ16) {
  struct Case {
    std::uint32_t field;
    double coefficient;
  };
  // Reading divides the unsigned field by 65536, so 81920 gives 1.25. The pattern 0xFFFFC000,
  // which is what writing -0.25 sends, reads back as 65535.75.
  const Case cases[] = {{81920, 1.25}, {32768, 0.5}, {0, 0.0}, {0xFFFFC000u, 65535.75}};
  for (const auto& c : cases) {
    // The handler is replaced on each pass. It holds the current row by reference and is used only
    // within that pass.
    hub.fill = answering<GetMotorPIDCoefficients_RSP>([&](auto& answer) {
      answer.p = c.field;
      answer.i = c.field;
      answer.d = c.field;
    });
    // All three fields hold the same number, so this checks the scaling and not the order of p, i
    // and d.
    const auto [p, i, d] = motor.getPositionPID();
    EXPECT_DOUBLE_EQ(p, c.coefficient) << c.field;
    EXPECT_DOUBLE_EQ(i, c.coefficient) << c.field;
    EXPECT_DOUBLE_EQ(d, c.coefficient) << c.field;
  }
}

TEST_F(MotorTest, EncoderPositionIsTwosComplement) {
  struct Case {
    std::uint32_t field;
    std::int32_t position;
  };
  // The rows sit on both sides of the sign bit: 0x7FFFFFFF is the largest position and the next
  // pattern, 0x80000000, the smallest.
  const Case cases[] = {{0xFFFFFFFFu, -1},
                        {0x80000000u, std::numeric_limits<std::int32_t>::min()},
                        {0x7FFFFFFFu, std::numeric_limits<std::int32_t>::max()},
                        {1000, 1000}};
  for (const auto& c : cases) {
    hub.fill = answering<GetMotorEncoderPosition_RSP>(
        [&](auto& answer) { answer.currentPosition = c.field; });
    EXPECT_EQ(motor.getPosition(), c.position) << c.field;
  }
}

TEST_F(MotorTest, VelocityIsTheSignedBulkFieldOfTheMotorsChannel) {
  struct Case {
    std::uint8_t channel;
    std::int16_t velocity;
  };
  // Every motor's velocity differs so a wrong field shows.
  hub.fill = answering<GetBulkInputData_RSP>([](auto& answer) {
    answer.motor0Velocity = 0xFFFE;
    answer.motor1Velocity = 0x8000;
    answer.motor2Velocity = 0x7FFF;
    answer.motor3Velocity = 5;
    // Other fields of the answer are set to 0xFF as well, so picking one of them instead of a
    // velocity gives a wrong number and not a harmless zero.
    answer.motorStatus = 0xFF;
    answer.motor0mode = 0xFF;
  });
  // Read as signed 16-bit numbers, 0xFFFE is -2 and 0x8000 is -32768.
  const Case cases[] = {{0, -2}, {1, -32768}, {2, 32767}, {3, 5}};
  for (const auto& c : cases) {
    // A temporary motor per channel shares the hub, so the same bulk answer is decoded four ways.
    EXPECT_EQ(Motor(hub.comm(), c.channel, kHub).getVelocity(), c.velocity) << int{c.channel};
  }
}

TEST_F(MotorTest, UnconvertedGettersReturnTheFieldsUnsigned) {
  // One handler serves four response types: the cast that succeeds decides which fields are
  // written, and other answers pass unchanged.
  hub.fill = [](NUVPacket& answer, const NUVPacket&) {
    if (auto* power = dynamic_cast<GetMotorConstantPower_RSP*>(&answer)) {
      power->payload.powerLevel = -32000;
    } else if (auto* target = dynamic_cast<GetMotorTargetPosition_RSP*>(&answer)) {
      target->payload.targetPosition = -1;
      target->payload.atTargetTolerance = 20;
    } else if (auto* mode = dynamic_cast<GetMotorChannelMode_RSP*>(&answer)) {
      mode->payload.motorChannelMode = 2;
      mode->payload.floatAtZero = 1;
    } else if (auto* current = dynamic_cast<GetADC_RSP*>(&answer)) {
      current->payload.adcValue = 1234;
    }
  };
  // -32000 in a 16-bit field is 65536 - 32000 = 33536 when returned unsigned. Callers who want the
  // sign have to convert it themselves.
  EXPECT_EQ(motor.getPower(), 33536);
  // The target of -1 likewise comes back as 0xFFFFFFFF, paired with its tolerance.
  EXPECT_EQ(motor.getTargetPosition(), (std::pair<std::uint32_t, std::uint16_t>(0xFFFFFFFFu, 20)));
  EXPECT_EQ(motor.getMode(), (std::pair<std::uint8_t, std::uint8_t>(2, 1)));
  EXPECT_EQ(motor.getCurrent(), 1234);
}

TEST_F(MotorTest, BulkPIDDataComesBackWhole) {
  hub.fill = answering<GetBulkPIDData_RSP>([](auto& answer) {
    answer.motorPosCmd = 77;
    answer.monotonicTime = 123456;
  });
  const auto result = motor.getBulkPIDData();
  const auto* data = result.as<GetBulkPIDData_RSP>();
  // The typed pointer is null for a different response, so this must stop the test before the
  // fields are read.
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->payload.motorPosCmd, 77);
  EXPECT_EQ(data->payload.monotonicTime, 123456);

  // A refused request surfaces as a LinkError exception, not as a result for the caller to
  // inspect.
  hub.nackTypes = {GetBulkPIDData::kType};
  EXPECT_THROW(motor.getBulkPIDData(), LinkError);
}

TEST_F(MotorTest, InitSetsConstantPowerFloatZeroPowerThenEnables) {
  motor.init();
  // Enabling comes last, when the mode is chosen and the power is already zero. Moving it earlier
  // would enable the channel with whatever power was set before.
  EXPECT_EQ(hub.sent(), (std::vector<Sent>{{kHub, "SetMotorChannelMode", {1, 0, 1}},
                                           {kHub, "SetMotorConstantPower", {1, 0, 0}},
                                           {kHub, "SetMotorChannelEnable", {1, 1}}}));
}

TEST_F(MotorTest, NewDestinationMovesCommandsAndCurrentReading) {
  // The new destination reaches both the motor's commands and its current reading, whereas the new
  // channel reaches only the commands.
  motor.setDestination(7);
  motor.setChannel(3);
  motor.setPower(1);
  motor.getCurrent();
  EXPECT_EQ(motor.getDestination(), 7);
  EXPECT_EQ(motor.getChannel(), 3);
  // The current reading keeps the ADC channel of the motor it was made for.
  EXPECT_EQ(hub.sent(),
            (std::vector<Sent>{{7, "SetMotorConstantPower", {3, 1, 0}}, {7, "GetADC", {9, 0}}}));
}

TEST_F(MotorTest, FreeFunctionsTakeHubAndChannelFirst) {
  // After the connection come the hub address 4 and the channel 2, in that order; swapping them
  // would still compile. The position 1000 is 0x03E8, sent as 0xE8, 0x03, 0, 0.
  setMotorTargetPosition(hub.comm(), 4, 2, 1000, 5);
  setMotorPIDCoefficients(hub.comm(), 4, 2, MODE_CONSTANT_VELOCITY, 0.5, 0, 0);
  EXPECT_EQ(hub.sent(),
            (std::vector<Sent>{
                {4, "SetMotorTargetPosition", {2, 0xE8, 0x03, 0, 0, 5, 0}},
                {4, "SetMotorPIDCoefficients", {2, 1, 0, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}}));
}

}  // namespace
}  // namespace nuv
