/*
 * Runs the IMU driver against a simulated sensor behind a fake hub. A test places bytes in the
 * chip's register array, calls the driver, then compares both the decoded number and the log of
 * messages the hub received. The fixture shares one hub between chip and driver, so table-driven
 * tests clear the log between cases when they compare traffic. The later tests build the expected
 * start-up traffic from small helpers and cover a prompt start, a slow chip and a chip that never
 * becomes ready.
 */
#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "device/NUVI2C.h"
#include "protocol/NUVmessages.h"
#include "tests/device/FakeChip.h"
#include "tests/support/FakeHub.h"

namespace nuv {
namespace {

using test::Bytes;
using test::FakeChip;
using test::FakeHub;
using Sent = FakeHub::Sent;

constexpr int kHub = 2;

// The payload of a two-byte register write to the IMU on bus 0.
Bytes registerWrite(std::uint8_t reg, std::uint8_t value) {
  // Bus 0, device address 0x28 and a data count of 2 come first, then the register index and its
  // new value.
  Bytes payload{0, 0x28, 2, reg, value};
  // The message carries a fixed 121-byte data area after its three leading bytes. Payloads are
  // compared whole, so the 119 unused bytes must be present as zeros.
  payload.resize(3 + 121, 0);
  return payload;
}

class IMUTest : public testing::Test {
 protected:
  // Stores a word low byte first across reg and reg + 1, the order the driver decodes. For example
  // 0xFFF0 puts 0xF0 at reg and 0xFF after it.
  void putWord(std::uint8_t reg, std::uint16_t value) {
    chip.registers[reg] = static_cast<std::uint8_t>(value);
    chip.registers[reg + 1] = static_cast<std::uint8_t>(value >> 8);
  }

  // With this identity in place the init tests expect a single identity read per attempt.
  void SetUp() override { chip.registers[CHIP_ID] = 0xA0; }

  // Declaration order matters: chip and imu are both constructed from hub, so it must be built
  // before them and destroyed after them.
  FakeHub hub;
  FakeChip chip{hub};
  IMU imu{hub.comm(), 0, kHub};
};

TEST_F(IMUTest, TwoByteReadsAreSigned) {
  struct Case {
    std::uint8_t lsb, msb;
    std::int16_t value;
  };
  // The bytes 0x80, 0x16 combine to 0x1680, which is 5760; 0x00, 0x80 give 0x8000, the lowest
  // signed value. The rows cover both ends of the range and the sign change.
  const Case cases[] = {
      {0xFF, 0xFF, -1}, {0x00, 0x80, -32768}, {0xFF, 0x7F, 32767}, {0x80, 0x16, 5760}};
  for (const auto& c : cases) {
    chip.registers[ACC_DATA_Y_LSB] = c.lsb;
    chip.registers[ACC_DATA_Y_MSB] = c.msb;
    EXPECT_EQ(imu.getAccData_Y(), c.value) << int{c.lsb} << ' ' << int{c.msb};
  }
}

TEST_F(IMUTest, AxisGettersReadTheirRegisterPair) {
  struct Case {
    const char* what;
    std::function<std::int16_t(IMU&)> read;
    std::uint8_t reg;
  };
  const Case cases[] = {
      {"acc x", [](IMU& i) { return i.getAccData_X(); }, 0x08},
      {"acc y", [](IMU& i) { return i.getAccData_Y(); }, 0x0A},
      {"acc z", [](IMU& i) { return i.getAccData_Z(); }, 0x0C},
      {"mag x", [](IMU& i) { return i.getMagData_X(); }, 0x0E},
      {"mag y", [](IMU& i) { return i.getMagData_Y(); }, 0x10},
      {"mag z", [](IMU& i) { return i.getMagData_Z(); }, 0x12},
      {"gyro x", [](IMU& i) { return i.getGyroData_X(); }, 0x14},
      {"gyro y", [](IMU& i) { return i.getGyroData_Y(); }, 0x16},
      {"gyro z", [](IMU& i) { return i.getGyroData_Z(); }, 0x18},
  };
  // Gives the words from 0x08 to 0x18 different contents, so a getter that reads a neighbouring
  // pair fails. The pair at 0x0A, for instance, holds 0x100A.
  for (std::uint8_t reg = 0x08; reg < 0x1A; reg += 2) putWord(reg, 0x1000 + reg);
  for (const auto& c : cases) {
    hub.forget();
    EXPECT_EQ(c.read(imu), 0x1000 + c.reg) << c.what;
    // A read is three messages: select the register, request two bytes, then query the bus status,
    // whose answer carries the data. Both bytes must come from one request, not from two
    // single-byte reads.
    EXPECT_EQ(hub.sent(), (std::vector<Sent>{{kHub, "I2CWriteSingleByte", {0, 0x28, c.reg}},
                                             {kHub, "I2CReadMultipleBytes", {0, 0x28, 2}},
                                             {kHub, "I2CReadStatusQuery", {0}}}))
        << c.what;
  }
}

TEST_F(IMUTest, EulerAnglesAreSixteenthsOfADegree) {
  struct Case {
    std::uint16_t counts;
    double degrees;
  };
  // Sixteen counts make one degree, after the word is taken as signed: 0xFFF0 is -16 and gives
  // -1.0, 0x8000 is -32768 and gives -2048.0. Nothing is wrapped or clamped to a circle.
  const Case cases[] = {{5760, 360.0}, {16, 1.0}, {0xFFF0, -1.0}, {0x8000, -2048.0}};
  for (const auto& c : cases) {
    putWord(EUL_H_LSB, c.counts);
    putWord(EUL_R_LSB, c.counts);
    putWord(EUL_P_LSB, c.counts);
    const auto [heading, roll, pitch] = imu.getAllEuler();
    EXPECT_DOUBLE_EQ(heading, c.degrees) << c.counts;
    EXPECT_DOUBLE_EQ(roll, c.degrees) << c.counts;
    EXPECT_DOUBLE_EQ(pitch, c.degrees) << c.counts;
  }
}

TEST_F(IMUTest, VectorsSplitOneSixByteReadInArrivalOrder) {
  // Different values per angle expose a swapped order, which equal values would hide. The words
  // arrive by rising register address: heading, roll, pitch.
  putWord(EUL_H_LSB, 16);
  putWord(EUL_R_LSB, 32);
  putWord(EUL_P_LSB, 0xFFF0);
  const auto [heading, roll, pitch] = imu.getAllEuler();
  EXPECT_EQ((std::array{heading, roll, pitch}), (std::array{1.0, 2.0, -1.0}));
  EXPECT_EQ(hub.sent(), (std::vector<Sent>{{kHub, "I2CWriteSingleByte", {0, 0x28, 0x1A}},
                                           {kHub, "I2CReadMultipleBytes", {0, 0x28, 6}},
                                           {kHub, "I2CReadStatusQuery", {0}}}));
}

TEST_F(IMUTest, GravityAndLinearAccelerationHaveTheirOwnScales) {
  struct Case {
    const char* what;
    std::function<Vector3(IMU&)> read;
    std::uint8_t firstRegister;
    std::array<double, 3> expected;
  };
  // The same raw 981 is divided by 100 for gravity, giving 9.81, and by 1000 for linear
  // acceleration, giving 0.981.
  const Case cases[] = {
      {"gravity", [](IMU& i) { return i.getGravity(); }, 0x2E, {9.81, -9.81, 0.0}},
      {"linear acceleration",
       [](IMU& i) { return i.getAllLinAccel(); },
       0x28,
       {0.981, -0.981, 0.0}},
  };
  for (const auto& c : cases) {
    hub.forget();
    putWord(c.firstRegister, 981);
    // The cast stores -981 as its 16-bit pattern 0xFC2B, which the driver has to read back as
    // negative.
    putWord(c.firstRegister + 2, static_cast<std::uint16_t>(-981));
    putWord(c.firstRegister + 4, 0);
    const auto [x, y, z] = c.read(imu);
    EXPECT_DOUBLE_EQ(x, c.expected[0]) << c.what;
    EXPECT_DOUBLE_EQ(y, c.expected[1]) << c.what;
    EXPECT_DOUBLE_EQ(z, c.expected[2]) << c.what;
    EXPECT_EQ(hub.sent().front(), (Sent{kHub, "I2CWriteSingleByte", {0, 0x28, c.firstRegister}}))
        << c.what;
    // Three messages in total mean the whole vector came from a single read.
    EXPECT_EQ(hub.sent().size(), 3u) << c.what;
  }
}

TEST_F(IMUTest, ByteRegistersReadUnsigned) {
  chip.registers[TEMP] = 0xE7;
  chip.registers[CHIP_ID] = 0xA0;
  // 0xE7 would be -25 as a signed byte; the getter must return 231.
  EXPECT_EQ(imu.getTemperature(), 231);
  EXPECT_EQ(imu.getDeviceID(), 0xA0);
  // The log is not cleared between the two getters, so its first entries belong to the temperature
  // read, which ran first. A single-byte request has no count after the device address.
  EXPECT_EQ(hub.sent().front(), (Sent{kHub, "I2CWriteSingleByte", {0, 0x28, TEMP}}));
  EXPECT_EQ(hub.sent().at(1), (Sent{kHub, "I2CReadSingleByte", {0, 0x28}}));
}

TEST_F(IMUTest, RegisterWriteIsOneTransactionOfIndexAndValue) {
  imu.setRegisterValue(OPR_MODE, IMUMODE);
  EXPECT_EQ(hub.sent(),
            (std::vector<Sent>{{kHub, "I2CWriteMultipleBytes", registerWrite(0x3D, 8)}}));
  EXPECT_EQ(chip.registers[OPR_MODE], IMUMODE);
}

// One register read of the IMU as it appears on the wire.
std::vector<Sent> registerRead(std::uint8_t reg) {
  return {{kHub, "I2CWriteSingleByte", {0, 0x28, reg}},
          {kHub, "I2CReadSingleByte", {0, 0x28}},
          {kHub, "I2CReadStatusQuery", {0}}};
}

// One attempt of initSensor as it appears on the wire, SYS_STAT read `statusReads` times.
std::vector<Sent> initAttempt(int statusReads = 1) {
  std::vector<Sent> attempt{{kHub, "I2CWriteMultipleBytes", registerWrite(0x3D, 0)},
                            {kHub, "I2CWriteMultipleBytes", registerWrite(0x3E, 0)},
                            {kHub, "I2CWriteMultipleBytes", registerWrite(0x3F, 0x80)}};
  const auto identity = registerRead(0x00);  // the chip is back from its reset
  attempt.insert(attempt.end(), identity.begin(), identity.end());
  attempt.insert(attempt.end(), {{kHub, "I2CWriteMultipleBytes", registerWrite(0x07, 0)},
                                 {kHub, "I2CWriteMultipleBytes", registerWrite(0x3B, 0)},
                                 {kHub, "I2CWriteMultipleBytes", registerWrite(0x3D, 8)}});
  for (int k = 0; k < statusReads; ++k) {
    const auto status = registerRead(0x39);
    attempt.insert(attempt.end(), status.begin(), status.end());
  }
  return attempt;
}

std::vector<Sent> repeated(const std::vector<Sent>& attempt, int times) {
  std::vector<Sent> all;
  for (int k = 0; k < times; ++k) all.insert(all.end(), attempt.begin(), attempt.end());
  return all;
}

TEST_F(IMUTest, InitStopsAtOnceWhenTheSystemRuns) {
  // A status of 5 ends the polling, so one status read and one attempt are expected.
  chip.registers[SYS_STAT] = 5;
  imu.initSensor();
  EXPECT_EQ(hub.sent(), initAttempt());
}

TEST_F(IMUTest, InitWaitsForTheChipToRestartAndSwitchMode) {
  // The chip acknowledges nothing for two identity reads after the reset, and reports
  // the fusion mode from its third status read on.
  int identityReads = 0;
  int statusReads = 0;
  std::uint8_t index = 0;
  // Assigning hub.fill replaces the handler already there, so the lambda keeps a copy and calls it
  // first. Its answer is then altered only for the two registers under test.
  hub.fill = [&, inner = hub.fill](NUVPacket& answer, const NUVPacket& command) {
    inner(answer, command);
    // A status query names only the bus, so the register it concerns has to be remembered from the
    // latest select message.
    if (const auto* select = dynamic_cast<const I2CWriteSingleByte*>(&command)) {
      index = static_cast<std::uint8_t>(select->payload.byteToWrite.toInt());
    }
    auto* status = dynamic_cast<I2CReadStatusQuery_RSP*>(&answer);
    if (status == nullptr) return;
    // The post-increment fails reads one and two and lets the third pass, leaving the counter at
    // 3.
    if (index == CHIP_ID && identityReads++ < 2) status->payload.i2cStatus = 1;
    if (index == SYS_STAT) status->payload.payloadBytes = ++statusReads >= 3 ? 5 : 0;
  };
  imu.initSensor();
  EXPECT_EQ(identityReads, 3);
  EXPECT_EQ(statusReads, 3);
  // Only the identity read is repeated, not the writes before it: 18 messages for the attempt plus
  // 2 times 3 for the failed reads, 24 in all.
  EXPECT_EQ(hub.sent().size(), initAttempt(3).size() + 2 * registerRead(0).size());
}

TEST_F(IMUTest, InitGivesUpSilentlyAfterThreeAttempts) {
  struct Case {
    const char* what;
    std::function<void()> setUp;
    int statusReads;  // per attempt
  };
  const Case cases[] = {
      {"status never 5", [this] { chip.registers[SYS_STAT] = 1; }, IMU::kModeSwitch.reads},
      // A hub that refuses the reads ends each poll at once.
      {"status unreadable", [this] { hub.nackTypes = {I2CReadStatusQuery::kType}; }, 1},
  };
  // State carries over between cases, and the refusal set by the second is not undone, so that
  // case has to stay last.
  for (const auto& c : cases) {
    hub.forget();
    c.setUp();
    EXPECT_NO_THROW(imu.initSensor()) << c.what;
    // When status queries are refused, the identity poll also ends after one read, yet the attempt
    // still goes on to its remaining writes. Three attempts of 12 messages give 36.
    EXPECT_EQ(hub.sent(), repeated(initAttempt(c.statusReads), 3)) << c.what;
  }
}

}  // namespace
}  // namespace nuv
