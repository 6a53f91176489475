// The distance sensor driver against a simulated hub with the distance chip on bus 1.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "link/LinkError.h"
#include "protocol/NUVmessages.h"
#include "sensors/NUVLumoSensor.h"
#include "tests/sensors/SensorBench.h"

namespace nuv {
namespace {

constexpr std::uint8_t kBus = 1;
constexpr std::uint8_t kChip = 0x29;

// "W 80 01, W FF 01" -> {"W 80 01", "W FF 01"}.
std::vector<std::string> flatten(const std::vector<std::string>& steps) {
  std::vector<std::string> transactions;
  for (const auto& step : steps) {
    std::size_t start = 0;
    while (start < step.size()) {
      // After the last separator find returns npos, which min clamps to the length. For "W 91, R
      // 1" the first end is 4 and the next start 6; the second end is 9, and start becomes 11,
      // past the end, so the loop stops.
      const std::size_t end = std::min(step.find(", ", start), step.size());
      transactions.push_back(step.substr(start, end - start));
      start = end + 2;
    }
  }
  return transactions;
}

// The transactions with every poll repeated right after itself (the same register read
// again while the chip is busy) taken out, since how often a poll repeats depends on
// timing.
std::vector<std::string> withoutRepeatedPolls(const std::vector<std::string>& transactions) {
  std::vector<std::string> kept;
  for (std::size_t k = 0; k < transactions.size(); ++k) {
    // A poll is a register select without data, four characters such as "W 13", followed by its
    // read. With "W 13", "R 1" as the last two kept, another "W 13", "R 1" is dropped as a pair,
    // so a run of any length shrinks to one. Consecutive reads, as in the SPAD map, stay because
    // they don't start with W. The size checks keep both look-back and look-ahead in range.
    const bool repeatsAPoll = k + 1 < transactions.size() && kept.size() >= 2 &&
                              transactions[k][0] == 'W' && transactions[k].size() == 4 &&
                              transactions[k] == kept[kept.size() - 2] &&
                              transactions[k + 1] == kept.back();
    if (repeatsAPoll) {
      ++k;  // and its read
      continue;
    }
    kept.push_back(transactions[k]);
  }
  return kept;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) result.push_back(line);
  return result;
}

// What initialize must put on the bus for a chip in its power-on state: stop variable
// 0x3C, SPAD information 0x85 (5 aperture SPADs), factory SPAD map FF FF FF FF FF 0F,
// 0x60 = 0x00, 0x84 = 0x11, signal-rate limit 0x0020.
const std::vector<std::string> kInitializeTraffic = flatten({
    "W 88 00",
    // stop variable
    "W 80 01, W FF 01, W 00 00, W 91, R 1, W 00 01, W FF 00, W 80 00",
    // MSRC and pre-range signal checks off
    "W 60, R 1, W 60 12",
    // signal-rate limit read, set to 0.25, read again
    "W 44, R 2, W 44 00 20, W 44, R 2",
    "W 01 FF",
    // SPAD information
    "W 80 01, W FF 01, W 00 00, W FF 06, W 83, R 1, W 83 04, W FF 07, W 81 01, W 80 01, "
    // (the chip fetches it from memory: 0x83 is polled until it turns non-zero)
    "W 94 6B, W 83 00, W 83, R 1, W 83 01, W 92, R 1, W 81 00, W FF 06, W 83, R 1, W 83 00, "
    "W FF 01, W 00 01, W FF 00, W 80 00",
    // factory SPAD map
    "W B0, R 1, R 1, R 1, R 1, R 1, R 1",
    "W FF 01, W 4F 00, W 4E 2C, W FF 00, W B6 B4",
    // selected SPADs 12 to 16, the index and six map bytes in one transaction
    "W B0 00 F0 01 00 00 00",
    // tuning settings
    "W FF 01, W 00 00",
    "W FF 00, W 09 00, W 10 00, W 11 00, W 24 01, W 25 FF, W 75 00",
    "W FF 01, W 4E 2C, W 48 00, W 30 20",
    "W FF 00, W 30 09, W 54 00, W 31 04, W 32 03, W 40 83, W 46 25, W 60 00, W 27 00, "
    "W 50 06, W 51 00, W 52 96, W 56 08, W 57 30, W 61 00, W 62 00, W 64 00, W 65 00, W 66 A0",
    "W FF 01, W 22 32, W 47 14, W 49 FF, W 4A 00",
    "W FF 00, W 7A 0A, W 7B 00, W 78 21",
    "W FF 01, W 23 34, W 42 00, W 44 FF, W 45 26, W 46 05, W 40 40, W 0E 06, W 20 1A, "
    "W 43 40",
    "W FF 00, W 34 03, W 35 44",
    "W FF 01, W 31 04, W 4B 09, W 4C 05, W 4D 04",
    "W FF 00, W 44 00, W 45 20, W 47 08, W 48 28, W 67 00, W 70 04, W 71 01, W 72 FE, "
    "W 76 00, W 77 00",
    "W FF 01, W 0D 01",
    "W FF 00, W 80 01, W 01 F8",
    "W FF 01, W 8E 01, W 00 01",
    "W FF 00, W 80 00",
    // interrupt on new sample, active low, cleared
    "W 0A 04, W 84, R 1, W 84 01, W 0B 01",
    // VHV and phase calibrations, each polled until the chip reports it done
    "W 01 E8, W 01 01, W 00 41, W 13, R 1, W 0B 01, W 00 00",
    "W 01 02, W 00 01, W 13, R 1, W 0B 01, W 00 00",
    "W 01 E8",
    // back-to-back ranging with the stop variable
    "W 80 01, W FF 01, W 00 00, W 91 3C, W 00 01, W FF 00, W 80 00, W 00 02",
});

// Puts the chip on bus 1 of the bench's hub. The base class is built first, so comm is already
// open when the sensor receives it.
class LumoSensor : public test::SensorBench {
 protected:
  LumoSensor() : SensorBench({{kBus, sim::ChipKind::Lumo}}) {}

  [[nodiscard]] std::vector<std::string> traffic() const { return transcript(kBus, kChip); }

  NUVLumoSensor sensor{comm, kBus, kHub};
};

TEST_F(LumoSensor, IsADeviceOfItsOwnType) {
  EXPECT_EQ(sensor.getType(), "NUVLumoSensor");
  EXPECT_EQ(sensor.getAddress(), 0x29);
  EXPECT_EQ(sensor.getChannel(), kBus);
  EXPECT_EQ(sensor.getDestination(), kHub);
  EXPECT_EQ(sensor.getTimeout(), 0);
  // Building the driver puts nothing on the wire; bus traffic starts with the first call that
  // needs the chip.
  EXPECT_TRUE(chain.wireLog().empty());
}

TEST_F(LumoSensor, InitializeSendsTheBringUpSequence) {
  ASSERT_TRUE(sensor.initialize());
  // The number of polls varies with timing, so the traffic is reduced before the exact comparison.
  EXPECT_EQ(withoutRepeatedPolls(traffic()), kInitializeTraffic);
  EXPECT_EQ(sensor.stopVariable(), 0x3C);
  EXPECT_EQ(sensor.spadCount(), 5);
  EXPECT_TRUE(sensor.spadTypeIsAperture());
  // The timeout is 0 on a new driver and becomes 200 in initialize, so polls made before that call
  // run under a different limit.
  EXPECT_EQ(sensor.getTimeout(), 200);
}

TEST_F(LumoSensor, ReadsRangesOnceInitialized) {
  ASSERT_TRUE(sensor.initialize());
  for (int i = 0; i < 5; ++i) {
    // Clearing here limits the traffic below to this one reading.
    chain.clearWireLog();
    const auto range = sensor.readRangeContinuousMillimeters();
    EXPECT_GE(range, 190);  // the simulated target moves between 196 and 704 mm
    EXPECT_LE(range, 710);
    const auto poll = traffic();
    ASSERT_GE(poll.size(), 5u);
    // Just the last five transactions are fixed: the status read that found a sample, the two-byte
    // range read, then the interrupt clear. More status polls may come before them.
    EXPECT_THAT(std::vector(poll.end() - 5, poll.end()),
                testing::ElementsAre("W 13", "R 1", "W 1E", "R 2", "W 0B 01"));
  }
}

// The chip was not initialized, so no sample arrives, and 65535 is the value that stands for a
// missing range.
TEST_F(LumoSensor, PollWithoutResultTimesOutWithoutClearing) {
  NUVLumoSensor traced(comm, kBus, kHub, true);
  testing::internal::CaptureStdout();
  EXPECT_EQ(traced.readRangeContinuousMillimeters(), 65535);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Read timeout!\n");
  // Neither the range register 0x1E nor the interrupt clear 0x0B may appear, since there was no
  // result to fetch or acknowledge.
  for (const auto& transaction : traffic()) EXPECT_THAT(transaction, testing::AnyOf("W 13", "R 1"));
}

TEST_F(LumoSensor, StopContinuousEndsRanging) {
  ASSERT_TRUE(sensor.initialize());
  chain.clearWireLog();
  sensor.stopContinuous();
  // The stop writes 00 to 0x91, where the bring-up had put the stop variable 0x3C. This is checked
  // before the next read, which would add its own polls to the log.
  EXPECT_EQ(traffic(), flatten({"W 00 01, W FF 01, W 00 00, W 91 00, W 00 01, W FF 00"}));
  EXPECT_EQ(sensor.readRangeContinuousMillimeters(), 65535);
}

TEST_F(LumoSensor, TracesTheBringUpWhenAskedTo) {
  NUVLumoSensor traced(comm, kBus, kHub, true);
  testing::internal::CaptureStdout();
  ASSERT_TRUE(traced.initialize());
  // The capture must be collected before the checks, and the lines are kept in a changeable vector
  // because the SPAD steps are cut out below.
  auto printed = lines(testing::internal::GetCapturedStdout());

  const auto isSpadStep = [](const std::string& line) { return line.starts_with("TMP IDX "); };
  // The map has six bytes of eight bits, which makes 48 steps. Five of them enable a SPAD,
  // matching the count of 5: bits 12 to 15 are the F0 in the second byte and bit 16 the 01 in the
  // third.
  EXPECT_EQ(std::count_if(printed.begin(), printed.end(), isSpadStep), 48);
  EXPECT_EQ(std::count(printed.begin(), printed.end(), "TMP IDX B: spads_enabled+=1"), 5);
  // The steps are counted first and then removed, leaving the other lines to be compared in order.
  printed.erase(std::remove_if(printed.begin(), printed.end(), isSpadStep), printed.end());
  EXPECT_THAT(printed,
              testing::ElementsAre("stop_variable: 0x3c", "_MSRC_CONFIG_CONTROL | 0x12: 0x12",
                                   "Initial signal rate: 0.25", "New signal rate: 0.25",
                                   "SPAD INFO: Scout: 5 type is aperture: True", "SPAD[0]: 0xff",
                                   "SPAD[1]: 0xff", "SPAD[2]: 0xff", "SPAD[3]: 0xff",
                                   "SPAD[4]: 0xff", "SPAD[5]: 0xf", "first_spad_to_enable: 12",
                                   "Starting Continuous Read!"));
}

TEST_F(LumoSensor, PrintsNothingWithTracingOff) {
  testing::internal::CaptureStdout();
  ASSERT_TRUE(sensor.initialize());
  sensor.readRangeContinuousMillimeters();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// The message appears although this sensor was built without tracing, so it does not depend on
// that switch.
TEST_F(LumoSensor, OutOfRangeSignalRateIsReportedAndWrittenAnyway) {
  testing::internal::CaptureStdout();
  EXPECT_TRUE(sensor.setSignalRateLimit(60.0));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Invalid Signal Rate: 60.0\n");
  // The register holds the rate in steps of 1/128: 60.0 * 128 = 7680 = 0x1E00. The same scale
  // turns the usual 0.25 into 32, or 0x0020. The traffic is checked before the rate is read back,
  // so the write stands alone.
  EXPECT_EQ(traffic(), std::vector<std::string>{"W 44 1E 00"});
  EXPECT_DOUBLE_EQ(sensor.getSignalRateLimit(), 60.0);
}

TEST_F(LumoSensor, TimingBudgetOfTheTunedChip) {
  ASSERT_TRUE(sensor.initialize());
  EXPECT_EQ(
      sensor.getSequenceStepEnables(),
      (NUVLumoSensor::SequenceStepEnables{.dss = true, .pre_range = true, .final_range = true}));
  EXPECT_EQ(sensor.getVcselPulsePeriod(VcselPeriodPreRange), 14);
  EXPECT_EQ(sensor.getVcselPulsePeriod(VcselPeriodFinalRange), 10);
  EXPECT_EQ(sensor.getMeasurementTimingBudget(), 31326);

  // The log is emptied so that the check below shows that both rejected calls were turned down
  // without touching the bus.
  chain.clearWireLog();
  // A period type other than the two used above gives 255 instead of a period.
  EXPECT_EQ(sensor.getVcselPulsePeriod(2), 255);
  EXPECT_FALSE(sensor.setMeasurementTimingBudget(19999));
  EXPECT_TRUE(traffic().empty());

  EXPECT_TRUE(sensor.setMeasurementTimingBudget(33000));
  // The new final-range timeout goes out last, as two bytes from 0x71 on. The bring-up left 01 FE
  // there, so the longer budget raises it to 02 8E.
  EXPECT_EQ(traffic().back(), "W 71 02 8E");
  EXPECT_EQ(sensor.measurementTimingBudgetUs(), 33000);
}

TEST_F(LumoSensor, FailedReadEndsInitializeWithFalse) {
  // The read command itself still goes out, which is why "R 1" ends the transcript; the refusal
  // comes when its data is fetched.
  chain.setRefused(kHub, I2CReadStatusQuery::kType, true);  // NACK instead of the data
  EXPECT_FALSE(sensor.initialize());
  // The writes before the first read were made.
  EXPECT_THAT(traffic(),
              testing::ElementsAre("W 88 00", "W 80 01", "W FF 01", "W 00 00", "W 91", "R 1"));
}

// Unlike initialize, identification lets the link error through: a false here means that a
// register held another value, which a failed read cannot show.
TEST_F(LumoSensor, FailedReadDuringIdentificationIsThrown) {
  chain.setRefused(kHub, I2CReadStatusQuery::kType, true);
  try {
    sensor.IsLumoDistanceSensor();
    FAIL() << "identification answered without data";
  } catch (const LinkError& error) {
    EXPECT_EQ(error.reason(), LinkError::Reason::UnexpectedAnswer);
  }
}

TEST_F(LumoSensor, IdentifiesThePoweredUpChip) {
  EXPECT_TRUE(sensor.IsLumoDistanceSensor());
  // Four registers are read in this order, the last one as two bytes; the mismatch cases below
  // rely on that order.
  EXPECT_EQ(traffic(), flatten({"W C0, R 1, W C1, R 1, W C2, R 1, W 61, R 2"}));
}

struct IdentityCase {
  std::vector<std::uint8_t> poke;  // register, then the value(s) stored from it on
  // Counts the reads up to and including the one that disagreed, so a later register has a higher
  // number.
  std::size_t readsMade;
  std::string trace;
};

class LumoIdentity : public LumoSensor, public testing::WithParamInterface<IdentityCase> {};

TEST_P(LumoIdentity, StopsAtTheFirstMismatch) {
  const auto& c = GetParam();
  // The poke happens before the driver exists and goes around the wire, so it adds nothing to the
  // reads counted below. A case needs exactly one register and one value; with another size the
  // chip keeps its power-on values and would pass identification.
  if (c.poke.size() == 2) pokeChip(kBus, kChip, {c.poke[0], c.poke[1]});
  NUVLumoSensor traced(comm, kBus, kHub, true);
  testing::internal::CaptureStdout();
  EXPECT_FALSE(traced.IsLumoDistanceSensor());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), c.trace + "\n");
  const auto reads = traffic();
  // Register selects are left out of the count, so reading one register counts once whether it
  // returns one byte or two.
  EXPECT_EQ(std::count_if(reads.begin(), reads.end(),
                          [](const std::string& t) { return t.starts_with("R "); }),
            static_cast<long>(c.readsMade));
}

// Each case spoils one register and leaves those before it correct, so the reads run from 1 to 4.
// In the last case the poke changes just the first byte at 0x61; the word is read high byte first,
// so 01 00 is traced as 0x100.
INSTANTIATE_TEST_SUITE_P(
    Registers, LumoIdentity,
    testing::Values(IdentityCase{{0xC0, 0x00}, 1, "Register (0xc0) expected (0xee) got (0x0)"},
                    IdentityCase{{0xC1, 0xAB}, 2, "Register (0xc1) expected (0xaa) got (0xab)"},
                    IdentityCase{{0xC2, 0x11}, 3, "Register (0xc2) expected (0x10) got (0x11)"},
                    IdentityCase{{0x61, 0x01}, 4, "Register (0x61) expected (0x0) got (0x100)"}));

// The bench hub has no chips here, so a driver on any of its buses finds nobody.
class LumoSensorMissing : public test::SensorBench {
 protected:
  LumoSensorMissing() : SensorBench({}) {}
};

TEST_F(LumoSensorMissing, OnAnEmptyBusTheHubReportsNoDevice) {
  NUVLumoSensor traced(comm, kBus, kHub, true);
  try {
    traced.IsLumoDistanceSensor();
    ADD_FAILURE() << "an empty bus must not read as a chip";
  } catch (const LinkError& error) {
    // NoDevice sets an empty bus apart from a hub that refuses, which gives UnexpectedAnswer.
    EXPECT_EQ(error.reason(), LinkError::Reason::NoDevice);
    EXPECT_THAT(error.what(), testing::HasSubstr("no device at 0x29 on bus 1 of hub 2"));
  }
  // The first read already throws, so registers C1, C2 and 61 are not tried.
  EXPECT_EQ(transcript(kBus, kChip), flatten({"W C0, R 1"}));
}

}  // namespace
}  // namespace nuv
