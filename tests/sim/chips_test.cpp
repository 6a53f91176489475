// The chip models, register by register, through the hub's I2C packets.

#include <gtest/gtest.h>

#include <cmath>

#include "HubHarness.h"
#include "sim/i2c/I2CBus.h"
#include "sim/i2c/ImuChip.h"
#include "sim/i2c/KiroChip.h"
#include "sim/i2c/LumoChip.h"

namespace nuv::sim {
namespace {

using test::as;
using test::Bytes;
using test::HubHarness;

constexpr std::uint8_t kBus = 1;
constexpr std::uint8_t kLumo = 0x29;
constexpr std::uint8_t kZent = 0x52;
constexpr std::uint8_t kKiro = 0x39;
constexpr std::uint8_t kImu = 0x28;

HubConfig withChip(ChipKind kind) {
  HubConfig config;
  config.chips.push_back({kBus, kind});
  return config;
}

// Low byte first: {0x34, 0x12} gives 0x1234.
int little16(const Bytes& bytes, std::size_t at) { return bytes[at] | (bytes[at + 1] << 8); }
int signed16(const Bytes& bytes, std::size_t at) {
  // The cast to 16 bits brings back the sign: FF FF is read as 65535 and becomes -1.
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(little16(bytes, at)));
}
// Three bytes, low one first: EE AA 10 gives 0x10AAEE.
long little24(const Bytes& bytes, std::size_t at) {
  return bytes[at] | (bytes[at + 1] << 8) | (static_cast<long>(bytes[at + 2]) << 16);
}

// The harness has its default configuration here, so nothing on bus 1 acknowledges the address.
TEST(I2CBus, ReadOfAnAddressWithoutChipReportsAFailedTransaction) {
  HubHarness harness;
  harness.send<I2CReadSingleByte>([](I2CReadSingleByte_Payload& p) {
    p.i2cChannel = kBus;
    p.slaveAddress = kLumo;
  });
  const auto& answer =
      harness.send<I2CReadStatusQuery>([](I2CReadStatusQuery_Payload& p) { p.i2cChannel = kBus; });
  const auto* status = as<I2CReadStatusQuery_RSP>(answer);
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->payload.i2cStatus.toInt(), I2CBus::kNoDevice);
  EXPECT_EQ(status->payload.byteRead.toInt(), 0);
  EXPECT_EQ(status->payload.payloadBytes.toInt(), 0);
  // A failed read still sends one data byte, so the answer has 13 bytes of frame and status plus
  // 1, although byteRead is 0.
  EXPECT_EQ(harness.lastAnswerBytes().size(), 14u) << "one data byte";

  // The hub acknowledges the packet even without a chip, which is why i2cWrite passes; the failure
  // shows only in the status query that follows.
  harness.i2cWrite(kBus, kLumo, {0x01, 0x02});
  const auto* write = as<I2CWriteStatusQuery_RSP>(harness.send<I2CWriteStatusQuery>(
      [](I2CWriteStatusQuery_Payload& p) { p.i2cChannel = kBus; }));
  EXPECT_EQ(write->payload.i2cStatus.toInt(), I2CBus::kNoDevice);
  EXPECT_EQ(write->payload.numBytes.toInt(), 0);
}

TEST(I2CBus, StatusAnswersCarryExactlyTheBytesRead) {
  HubHarness harness(withChip(ChipKind::Lumo));
  EXPECT_EQ(harness.readRegisters(kBus, kLumo, 0xC0, 3), (Bytes{0xEE, 0xAA, 0x10}));
  // The fixed 13 bytes are 10 of header, one each for status and count, and the checksum.
  EXPECT_EQ(harness.lastAnswerBytes().size(), 13u + 3u);
  const auto* write = as<I2CWriteStatusQuery_RSP>(harness.send<I2CWriteStatusQuery>(
      [](I2CWriteStatusQuery_Payload& p) { p.i2cChannel = kBus; }));
  EXPECT_EQ(write->payload.i2cStatus.toInt(), I2CBus::kDone);
  // The last write was the index byte sent by readRegisters; the read after it leaves the write
  // status alone.
  EXPECT_EQ(write->payload.numBytes.toInt(), 1);
}

TEST(I2CBus, BlockReadsRepeatTheConfiguredRead) {
  HubHarness harness(withChip(ChipKind::Lumo));
  harness.send<I2CBlockReadConfig>([](I2CBlockReadConfig_Payload& p) {
    p.channel = kBus;
    p.address = kLumo;
    p.startRegister = 0xC0;
    p.numberOfBytes = 3;
    p.readInterval_ms = 50;
  });
  const auto* config = as<I2CBlockReadQuery_RSP>(
      harness.send<I2CBlockReadQuery>([](I2CBlockReadQuery_Payload& p) { p.channel = kBus; }));
  EXPECT_EQ(config->payload.address.toInt(), kLumo);
  EXPECT_EQ(config->payload.startRegister.toInt(), 0xC0);
  EXPECT_EQ(config->payload.numberOfBytes.toInt(), 3);
  EXPECT_EQ(config->payload.readInterval_ms.toInt(), 50);

  // The IMU block read is configured without bus or address, just with a start register and a
  // count.
  harness.send<IMUBlockReadConfig>([](IMUBlockReadConfig_Payload& p) {
    p.startRegister = 0x00;
    p.numberOfBytes = 1;
  });
  const auto* bulk = as<GetBulkI2CData_RSP>(harness.send<GetBulkI2CData>());
  // The three bytes EE AA 10 read from register 0xC0 on, taken as one number with the low byte
  // first.
  EXPECT_EQ(bulk->payload.i2c1data.toInt(), 0x10AAEE);
  EXPECT_EQ(bulk->payload.i2c1Status.toInt(), I2CBus::kDone);
  // No block read was configured for this bus, which is reported differently from a read that
  // failed.
  EXPECT_EQ(bulk->payload.i2c2Status.toInt(), I2CBus::kNothingStarted);
  EXPECT_EQ(bulk->payload.imuBlock.toInt(), ImuChip::kChipId);
  EXPECT_EQ(bulk->payload.imuStatus.toInt(), I2CBus::kDone);
}

class LumoTest : public ::testing::Test {
 protected:
  void write(const Bytes& bytes, double now = 0) { harness.i2cWrite(kBus, kLumo, bytes, now); }
  Bytes read(std::uint8_t reg, std::size_t count = 1, double now = 0) {
    return harness.readRegisters(kBus, kLumo, reg, count, now);
  }
  HubHarness harness{withChip(ChipKind::Lumo)};
};

TEST_F(LumoTest, IdentifiesItselfAsTheDriverExpects) {
  EXPECT_EQ(read(0xC0), Bytes{0xEE});
  EXPECT_EQ(read(0xC1), Bytes{0xAA});
  EXPECT_EQ(read(0xC2), Bytes{0x10});
  EXPECT_EQ(read(0x61, 2), (Bytes{0x00, 0x00}));
}

TEST_F(LumoTest, ReadsContinueFromTheIndexAcrossTransactions) {
  write({0xB0});
  Bytes map;
  // No index is written between the reads. Each one-byte read advances the index, so six of them
  // walk from 0xB0 to 0xB5.
  for (int k = 0; k < 6; ++k) map.push_back(harness.i2cRead(kBus, kLumo, 1)[0]);
  EXPECT_EQ(map, Bytes(LumoChip::kFactorySpadMap.begin(), LumoChip::kFactorySpadMap.end()));
}

TEST_F(LumoTest, OneByteWritesOnlyMoveTheIndex) {
  // Index first, then each map byte in a transaction of its own: nothing is stored.
  write({0xB0});
  // Each zero arrives as the first byte of its own transaction and is therefore taken as an index,
  // not as data.
  for (int k = 0; k < 6; ++k) write({0x00});
  EXPECT_EQ(read(0xB0, 6),
            Bytes(LumoChip::kFactorySpadMap.begin(), LumoChip::kFactorySpadMap.end()));
  // Index and data in one transaction: stored with auto-increment.
  write({0xB0, 0x00, 0x70, 0x00, 0x00, 0x00, 0x00});
  EXPECT_EQ(read(0xB0, 6), (Bytes{0x00, 0x70, 0x00, 0x00, 0x00, 0x00}));
}

TEST_F(LumoTest, PagesHoldTheStopVariableAndSpadInformation) {
  write({0x80, 0x01});
  // Register 0xFF selects the page; the same register number then means something else until the
  // page is changed again.
  write({0xFF, 0x01});
  write({0x00, 0x00});
  EXPECT_EQ(read(0x91), Bytes{LumoChip::kStopVariable});
  write({0xFF, 0x07});
  // Writing 0 to 0x83 starts the fetch. The register reads 0 until kMemoryFetchTime has passed,
  // and only then does 0x92 hold the result.
  write({0x83, 0x00}, 1.0);
  EXPECT_EQ(read(0x83, 1, 1.0), Bytes{0x00}) << "still fetching";
  EXPECT_EQ(read(0x92, 1, 1.0), Bytes{0x00}) << "nothing fetched yet";
  const double fetched = 1.0 + LumoChip::kMemoryFetchTime;
  EXPECT_NE(read(0x83, 1, fetched), Bytes{0x00});
  EXPECT_EQ(read(0x92, 1, fetched), Bytes{LumoChip::kSpadInfo});
  write({0xFF, 0x00});
  EXPECT_EQ(read(0xC0), Bytes{0xEE}) << "back on page 0";
}

TEST_F(LumoTest, TuningWritesOnOtherPagesLeavePageZeroAlone) {
  write({0xFF, 0x01});
  write({0x46, 0x05});
  write({0xFF, 0x00});
  // Page 0 still has its own 0x25 here; the 0x05 went to page 1.
  EXPECT_EQ(read(0x46), Bytes{0x25});
  write({0x44, 0x00, 0x20});  // a 16-bit register, high byte first
  EXPECT_EQ(read(0x44, 2), (Bytes{0x00, 0x20}));
}

TEST_F(LumoTest, ContinuousRangingRaisesTheInterruptUntilCleared) {
  // The low three bits of register 0x13 hold the interrupt status; the others are masked off.
  const auto status = [&](double now) { return read(0x13, 1, now)[0] & 0x07; };
  EXPECT_EQ(status(0.0), 0) << "not ranging";
  write({0x00, 0x02}, 1.0);
  EXPECT_EQ(status(1.0), 0) << "first measurement still running";
  // Halfway between the end of the first measurement and the end of the second, so rounding of the
  // times cannot change which one is seen.
  const double done = 1.0 + 1.5 * LumoChip::kMeasurementPeriod;
  EXPECT_NE(status(done), 0);
  const Bytes range = read(0x1E, 2, done);
  const int millimetres = (range[0] << 8) | range[1];
  // The range belongs to the moment when the measurement ended, one period after the start, and
  // not to the moment of reading.
  EXPECT_EQ(millimetres, LumoChip::distanceAt(1.0 + LumoChip::kMeasurementPeriod));
  write({0x0B, 0x01}, done);
  EXPECT_EQ(status(done), 0) << "cleared";
  // This is 2.5 periods after the start, so the second measurement, complete after 2, has raised
  // the interrupt again.
  EXPECT_NE(status(done + LumoChip::kMeasurementPeriod), 0) << "next measurement";
}

TEST_F(LumoTest, ACalibrationCutShortLeavesEveryRangeOutOfRange) {
  // A reference calibration started at `start`, cleared and stopped `waited` later, then
  // back-to-back ranging: the first range.
  const auto rangeAfterCalibration = [&](double start, double waited) {
    write({0x00, 0x41}, start);
    EXPECT_EQ(read(0x13, 1, start)[0] & 0x07, 0) << "calibrating";
    // Clearing and stopping at the same moment decides whether the calibration was complete: it
    // needs a full measurement period.
    write({0x0B, 0x01}, start + waited);
    write({0x00, 0x00}, start + waited);
    write({0x00, 0x02}, start + 0.5);
    const Bytes range = read(0x1E, 2, start + 0.5 + 1.5 * LumoChip::kMeasurementPeriod);
    // Ends the continuous ranging, so that the next call starts its calibration on an idle sensor.
    write({0x00, 0x01}, start + 0.9);  // back to single-shot
    return (range[0] << 8) | range[1];
  };
  EXPECT_EQ(rangeAfterCalibration(1.0, 0.001), LumoChip::kOutOfRange);
  // After 1.5 periods the calibration has finished, which also shows that a complete one undoes
  // the effect of the one cut short before.
  EXPECT_NE(rangeAfterCalibration(2.0, 1.5 * LumoChip::kMeasurementPeriod), LumoChip::kOutOfRange);
}

TEST_F(LumoTest, RangesStayPlausibleAndChange) {
  std::vector<int> ranges;
  // Takes 20 samples from 0 to 9.5 seconds; 0.5 is exact in binary, so the count does not depend
  // on rounding.
  for (double t = 0; t < 10; t += 0.5) ranges.push_back(LumoChip::distanceAt(t));
  EXPECT_GT(*std::min_element(ranges.begin(), ranges.end()), 30);
  EXPECT_LT(*std::max_element(ranges.begin(), ranges.end()), 2000);
  EXPECT_NE(ranges.front(), ranges[3]);
}

class ZentTest : public ::testing::Test {
 protected:
  HubHarness harness{withChip(ChipKind::Zent)};
};

TEST_F(ZentTest, IdentityAndSettingsReadBack) {
  EXPECT_EQ(harness.readRegisters(kBus, kZent, 0x06, 1), Bytes{0xC2});
  harness.i2cWrite(kBus, kZent, {0x03, 0x1D});
  EXPECT_EQ(harness.readRegisters(kBus, kZent, 0x03, 1), Bytes{0x1D});
}

TEST_F(ZentTest, DataAppearsOnceEnabled) {
  // Before the chip is enabled, all 14 data bytes read as zero.
  EXPECT_EQ(harness.readRegisters(kBus, kZent, 0x08, 14), Bytes(14, 0));
  harness.i2cWrite(kBus, kZent, {0x00, 0x07});
  harness.i2cWrite(kBus, kZent, {0x05, 0x03});
  const Bytes block = harness.readRegisters(kBus, kZent, 0x08, 14, 1.0);
  const int proximity = little16(block, 0);
  EXPECT_GT(proximity, 0);
  EXPECT_LT(proximity, 2048);
  // After the two proximity bytes come four channels of three bytes each, at 2, 5, 8 and 11, which
  // fills the 14 bytes.
  for (const std::size_t at : {2u, 5u, 8u, 11u}) EXPECT_GT(little24(block, at), 0) << at;
  // Register 0x0A is 0x08 + 2, so this reads the first three-byte channel again, two seconds
  // later, and expects it to have changed.
  EXPECT_NE(harness.readRegisters(kBus, kZent, 0x0A, 3, 3.0),
            Bytes(block.begin() + 2, block.begin() + 5));
  EXPECT_EQ(harness.readRegisters(kBus, kZent, 0x07, 1)[0] & 0x09, 0x09);
}

TEST_F(ZentTest, LightWithoutRgbModeLeavesRedAndBlueDark) {
  // Of the three bits that 0x07 sets in the test above, 0x02 sets one, leaving proximity and the
  // RGB mode off.
  harness.i2cWrite(kBus, kZent, {0x00, 0x02});
  const Bytes block = harness.readRegisters(kBus, kZent, 0x08, 14, 1.0);
  EXPECT_EQ(little16(block, 0), 0) << "proximity off";
  EXPECT_GT(little24(block, 5), 0) << "green";
  EXPECT_EQ(little24(block, 8), 0) << "blue";
  EXPECT_EQ(little24(block, 11), 0) << "red";
}

class KiroTest : public ::testing::Test {
 protected:
  void command(const Bytes& bytes) { harness.i2cWrite(kBus, kKiro, bytes); }
  // The command goes out at time 0 while the data is read at `now`, by default one second later.
  Bytes read(std::uint8_t commandByte, std::size_t count, double now = 1.0) {
    command({commandByte});
    return harness.i2cRead(kBus, kKiro, count, now);
  }
  HubHarness harness{withChip(ChipKind::Kiro)};
};

TEST_F(KiroTest, IdentityReadsThroughAMultiByteCommand) {
  // 0xB2 and 0x92 both address register 0x12. They differ in the bits above it: 0xB2 moves on
  // after each byte, 0x92 stays on the register.
  EXPECT_EQ(read(0xB2, 1), Bytes{KiroChip::kId});
}

TEST_F(KiroTest, CommandAndValueInSeparateTransactionsNeverEnableTheChip) {
  // A value sent by itself is taken as a command byte and not stored in the register named before
  // it, so register 0x80 still reads 0.
  for (const std::uint8_t byte : {0x80, 0x07, 0x81, 0xFF, 0x8E, 0x08}) command({byte});
  EXPECT_EQ(read(0x80, 1), Bytes{0x00});
  EXPECT_EQ(read(0xB4, 10), Bytes(10, 0));
}

TEST_F(KiroTest, CommandWithItsValueEnablesTheChipAndItsData) {
  command({0x80, 0x07});
  command({0x81, 0xFF});
  command({0x8E, 0x08});
  EXPECT_EQ(read(0x80, 1), Bytes{0x07});
  EXPECT_EQ(read(0x8E, 1), Bytes{0x08});
  const Bytes data = read(0xB4, 10);  // clear, red, green, blue, proximity
  for (const std::size_t at : {0u, 2u, 4u, 6u, 8u}) EXPECT_GT(little16(data, at), 0) << at;
  // Clear is the exact sum of red, green and blue, at offsets 2, 4 and 6.
  EXPECT_EQ(little16(data, 0), little16(data, 2) + little16(data, 4) + little16(data, 6));
  EXPECT_EQ(read(0xB3, 1)[0] & 0x03, 0x03) << "status: colour and proximity valid";
}

TEST_F(KiroTest, RepeatedByteCommandsReadOneRegisterOverAndOver) {
  EXPECT_EQ(read(0x92, 3), Bytes(3, KiroChip::kId));
  command({0x12, 0x00});  // without the command bit: ignored
  EXPECT_EQ(read(0xB2, 1), Bytes{KiroChip::kId});
}

class ImuTest : public ::testing::Test {
 protected:
  void set(std::uint8_t reg, std::uint8_t value, double now = 0) {
    harness.i2cWrite(0, kImu, {reg, value}, now);
  }
  Bytes read(std::uint8_t reg, std::size_t count, double now = 0) {
    return harness.readRegisters(0, kImu, reg, count, now);
  }
  // The driver's bring-up, each step once the chip can take it; returns when the chip
  // runs.
  double bringUp() {
    set(0x3D, 0x00);
    set(0x3E, 0x00);
    set(0x3F, 0x80);
    // Later writes wait for the end of the reset, since a restarting chip acknowledges nothing.
    // The hub would still accept the packets, so a write sent too early would be lost without
    // failing here.
    const double restarted = ImuChip::kResetTime;
    set(0x07, 0x00, restarted);
    set(0x3B, 0x00, restarted);
    set(0x3D, 0x08, restarted);
    // Counted from the last mode write; data read before this moment is not yet live.
    return restarted + ImuChip::kModeSwitchTime;
  }
  HubHarness harness;  // every hub carries the IMU on bus 0
};

TEST_F(ImuTest, ComesUpAfterItsModeWrites) {
  EXPECT_EQ(read(0x00, 1), Bytes{ImuChip::kChipId});
  EXPECT_EQ(read(0x39, 1), Bytes{0}) << "idle in configuration mode";
  EXPECT_EQ(read(0x1A, 6, 2.0), Bytes(6, 0));
  const double running = bringUp();
  // One millisecond before the switch is due, the status must still be 0.
  EXPECT_EQ(read(0x39, 1, running - 0.001), Bytes{0}) << "still switching mode";
  EXPECT_EQ(read(0x39, 1, running), Bytes{ImuChip::kFusionRunning});
  set(0x3F, 0x80, running);
  // The read is sent by hand because i2cRead returns just the data, while this check needs the
  // transaction status.
  harness.send<I2CReadSingleByte>(
      [](auto& read) {
        read.i2cChannel = 0;
        read.slaveAddress = kImu;
      },
      running + 0.1);
  const auto* status = as<I2CReadStatusQuery_RSP>(
      harness.send<I2CReadStatusQuery>([](auto& query) { query.i2cChannel = 0; }, running + 0.1));
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->payload.i2cStatus, int{I2CBus::kNoDevice})
      << "restarting: acknowledges nothing";
  // The chip acknowledges again after the reset, but it has forgotten its mode and needs a new
  // bring-up.
  EXPECT_EQ(read(0x39, 1, running + ImuChip::kResetTime), Bytes{0})
      << "a reset goes back to configuration mode";
}

TEST_F(ImuTest, EulerAnglesInSixteenthsOfADegreeFollowTheOrientation) {
  bringUp();
  for (const double now : {1.0, 4.0}) {
    const Bytes euler = read(0x1A, 6, now);
    const ImuChip::Orientation o = ImuChip::orientationAt(now);
    // A raw value of 1440 stands for 90 degrees. One step is 0.0625 degrees, so the tolerance of
    // 0.1 leaves room for rounding.
    EXPECT_NEAR(signed16(euler, 0) / 16.0, o.heading, 0.1);
    EXPECT_NEAR(signed16(euler, 2) / 16.0, o.roll, 0.1);
    EXPECT_NEAR(signed16(euler, 4) / 16.0, o.pitch, 0.1);
  }
  EXPECT_NE(read(0x1A, 6, 1.0), read(0x1A, 6, 4.0));
}

TEST_F(ImuTest, GravityHasTheStrengthOfGravityAndChangesDirection) {
  bringUp();
  const auto gravity = [&](double now) {
    const Bytes g = read(0x2E, 6, now);
    // The raw values are hundredths: 981 on a single axis would be 9.81.
    return std::array<double, 3>{signed16(g, 0) / 100.0, signed16(g, 2) / 100.0,
                                 signed16(g, 4) / 100.0};
  };
  const auto first = gravity(1.0);
  // The length of the vector is checked, as the share on each axis changes with the orientation.
  EXPECT_NEAR(std::hypot(first[0], first[1], first[2]), 9.81, 0.05);
  EXPECT_NE(first, gravity(3.0));
}

}  // namespace
}  // namespace nuv::sim
