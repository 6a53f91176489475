// The Zent colour sensor driver against a simulated hub with the chip on bus 2.

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "link/LinkError.h"
#include "protocol/NUVmessages.h"
#include "sensors/NUVColorSensorZent.h"
#include "tests/sensors/SensorBench.h"

namespace nuv {
namespace {

constexpr std::uint8_t kBus = 2;
constexpr std::uint8_t kChip = 0x52;

// Collects the records of the driver's log channel while it lives; its own sinks stay
// quiet meanwhile.
class LogRecords {
 public:
  // The existing sinks are muted before the new one is appended, so it stays audible and the saved
  // levels match the sinks by index.
  explicit LogRecords(spdlog::logger& logger)
      : logger_(logger),
        level_(logger.level()),
        sink_(std::make_shared<spdlog::sinks::ostream_sink_st>(stream_)) {
    for (const auto& sink : logger_.sinks()) {
      sinkLevels_.push_back(sink->level());
      sink->set_level(spdlog::level::off);
    }
    // Only the message itself is written, without time or level, so records can be compared as
    // exact text.
    sink_->set_pattern("%v");
    logger_.sinks().push_back(sink_);
    // The driver's records are at debug level, which the logger drops by default.
    logger_.set_level(spdlog::level::debug);
  }
  // The capturing sink must still be the last one here, as it is removed by position. Removing it
  // first leaves just the sinks whose levels were saved.
  ~LogRecords() {
    logger_.set_level(level_);
    logger_.sinks().pop_back();
    for (std::size_t i = 0; i < sinkLevels_.size(); ++i) {
      logger_.sinks()[i]->set_level(sinkLevels_[i]);
    }
  }
  // A copy would remove a second sink from the shared logger when it is destroyed.
  LogRecords(const LogRecords&) = delete;
  LogRecords& operator=(const LogRecords&) = delete;

  [[nodiscard]] std::vector<std::string> lines() const {
    std::vector<std::string> result;
    std::istringstream text(stream_.str());
    // Records are split at line breaks, so a message that contained one would come out as two
    // entries.
    for (std::string line; std::getline(text, line);) result.push_back(line);
    return result;
  }

 private:
  spdlog::logger& logger_;
  spdlog::level::level_enum level_;
  std::vector<spdlog::level::level_enum> sinkLevels_;
  // Declared before the sink, which writes into it by reference: the stream is built first and
  // destroyed last.
  std::ostringstream stream_;
  std::shared_ptr<spdlog::sinks::ostream_sink_st> sink_;
};

class ZentSensor : public test::SensorBench {
 protected:
  ZentSensor() : SensorBench({{kBus, sim::ChipKind::Zent}}) {}

  [[nodiscard]] std::vector<std::string> traffic() const { return transcript(kBus, kChip); }

  // Built after the bench base class, whose comm it uses.
  NUVColorSensorZent sensor{comm, kBus, kHub};
};

// The empty wire log shows that constructing the driver sends nothing; traffic starts with the
// first call.
TEST_F(ZentSensor, IsADeviceOfItsOwnType) {
  EXPECT_EQ(sensor.getType(), "NUVColorSensorZent");
  EXPECT_EQ(sensor.getAddress(), 0x52);
  EXPECT_EQ(sensor.logger->name(), "NUVColorSensorZent");
  EXPECT_TRUE(chain.wireLog().empty());
}

TEST_F(ZentSensor, LogsAtDebugLevelWhichIsNotShownByDefault) {
  EXPECT_FALSE(sensor.logger->should_log(spdlog::level::debug));
  // The logger is the one registered under this name and outlives the sensor, so a level left
  // changed by another test in the same process would show up here. LogRecords restores it for
  // that reason.
  EXPECT_EQ(spdlog::get("NUVColorSensorZent"), sensor.logger);
}

TEST_F(ZentSensor, InitSensorChecksTheIdentityThenWritesAndReadsBackFourSettings) {
  LogRecords log(*sensor.logger);
  ASSERT_TRUE(sensor.initSensor());
  // A read is two steps: a write of the register number alone, then a read of the given length. A
  // setting is written as register and value together and then read back.
  EXPECT_THAT(traffic(), testing::ElementsAre("W 06", "R 1",             //
                                              "W 00 07", "W 00", "R 1",  //
                                              "W 02 20", "W 02", "R 1",  //
                                              "W 03 1D", "W 03", "R 1",  //
                                              "W 05 03", "W 05", "R 1"));
  EXPECT_THAT(log.lines(), testing::ElementsAre("Reading 0x06 0xC2", "Device ID: 0xC2",    //
                                                "Writing 0x00 0x07", "Reading 0x00 0x07",  //
                                                "Register 0x00: 0x07",                     //
                                                "Writing 0x02 0x20", "Reading 0x02 0x20",  //
                                                "Register 0x02: 0x20",                     //
                                                "Writing 0x03 0x1D", "Reading 0x03 0x1D",  //
                                                "Register 0x03: 0x1D",                     //
                                                "Writing 0x05 0x03", "Reading 0x05 0x03",  //
                                                "Register 0x05: 0x03"));
}

// With 0x60 in the identity register instead of 0xC2, start-up stops after the first read, so no
// setting reaches a chip of another kind.
TEST_F(ZentSensor, AnotherIdentityWritesNothing) {
  pokeChip(kBus, kChip, {0x06, 0x60});
  LogRecords log(*sensor.logger);
  EXPECT_FALSE(sensor.initSensor());
  EXPECT_THAT(traffic(), testing::ElementsAre("W 06", "R 1"));
  EXPECT_THAT(log.lines(), testing::ElementsAre("Reading 0x06 0x60", "Device ID: 0x60"));
}

TEST_F(ZentSensor, FailedIdentityReadAnswersFalse) {
  // The hub refuses the read status query, so the identity read fails as a link error, which
  // initSensor logs and answers with false.
  chain.setRefused(kHub, I2CReadStatusQuery::kType, true);
  LogRecords log(*sensor.logger);
  EXPECT_FALSE(sensor.initSensor());
  EXPECT_THAT(log.lines(), testing::ElementsAre("Error reading device ID"));
}

TEST_F(ZentSensor, GetAllReadsEveryValueInOneBlock) {
  ASSERT_TRUE(sensor.initSensor());
  // Start-up traffic is cleared so that the transcript holds only the read under test. The log
  // capture starts after initSensor for the same reason.
  chain.clearWireLog();
  LogRecords log(*sensor.logger);
  const ZentAllReading reading = sensor.getAll();
  // Fourteen bytes are two of proximity and four channels of three, fetched together from register
  // 0x08.
  EXPECT_THAT(traffic(), testing::ElementsAre("W 08", "R 14"));
  // Every channel of the enabled chip counts light; red sits in the block's top bytes.
  for (const auto channel : {reading.red, reading.green, reading.blue, reading.infrared}) {
    EXPECT_GT(channel, 0u);
    EXPECT_LE(channel, 0xFFFFFFu);
  }
  EXPECT_GT(reading.proximity, 0);
  EXPECT_LE(reading.proximity, 2047);
  EXPECT_THAT(log.lines(), testing::ElementsAre(fmt::format(
                               "R: {}, G: {}, B: {}, I: {}, Prox: {}", reading.red, reading.green,
                               reading.blue, reading.infrared, reading.proximity)));
}

TEST_F(ZentSensor, GetRGBCReadsTheColourChannels) {
  ASSERT_TRUE(sensor.initSensor());
  chain.clearWireLog();
  LogRecords log(*sensor.logger);
  const ZentRGBCReading reading = sensor.getRGBC();
  // The read starts two registers later than getAll, past the proximity word, and so needs only
  // twelve bytes.
  EXPECT_THAT(traffic(), testing::ElementsAre("W 0A", "R 12"));
  EXPECT_GT(reading.red, 0u);
  EXPECT_THAT(log.lines(),
              testing::ElementsAre(fmt::format("R: {}, G: {}, B: {}, C: {}", reading.red,
                                               reading.green, reading.blue, reading.clear)));
}

struct ChannelCase {
  // A pointer to the getter lets one test body serve all four channels; it is called on the
  // fixture's sensor through the .* operator.
  std::uint32_t (NUVColorSensorZent::*getter)();
  std::string index;
  std::string record;
};

class ZentChannel : public ZentSensor, public testing::WithParamInterface<ChannelCase> {};

TEST_P(ZentChannel, ReadsThreeBytesFromItsRegister) {
  ASSERT_TRUE(sensor.initSensor());
  chain.clearWireLog();
  LogRecords log(*sensor.logger);
  const std::uint32_t value = (sensor.*GetParam().getter)();
  EXPECT_THAT(traffic(), testing::ElementsAre(GetParam().index, "R 3"));
  EXPECT_GT(value, 0u);
  EXPECT_THAT(log.lines(), testing::ElementsAre(GetParam().record + std::to_string(value)));
}

// The register numbers are hexadecimal and three apart, in the block's order: infrared, green,
// blue, red.
INSTANTIATE_TEST_SUITE_P(
    Channels, ZentChannel,
    testing::Values(ChannelCase{&NUVColorSensorZent::getIrValue, "W 0A", "IR: "},
                    ChannelCase{&NUVColorSensorZent::getGreenValue, "W 0D", "G: "},
                    ChannelCase{&NUVColorSensorZent::getBlueValue, "W 10", "B: "},
                    ChannelCase{&NUVColorSensorZent::getRedValue, "W 13", "R: "}));

TEST_F(ZentSensor, ProximityIsElevenBitsOfAWord) {
  ASSERT_TRUE(sensor.initSensor());
  chain.clearWireLog();
  LogRecords log(*sensor.logger);
  const auto proximity = sensor.getProxValue();
  EXPECT_THAT(traffic(), testing::ElementsAre("W 08", "R 2"));
  EXPECT_LE(proximity, 2047);
  // The count is asserted first because the next line indexes the second record, which would be
  // out of range if the getter logged less.
  ASSERT_EQ(log.lines().size(), 2u);
  EXPECT_EQ(log.lines()[1], fmt::format("Prox: {}, Ovf: 0", proximity));
}

// No start-up is needed, as the refused read fails whatever state the chip is in. Unlike
// initSensor, the getters pass the error on.
TEST_F(ZentSensor, FailedReadInAGetterIsThrown) {
  chain.setRefused(kHub, I2CReadStatusQuery::kType, true);
  EXPECT_THROW(sensor.getAll(), LinkError);
  EXPECT_THROW(sensor.getRedValue(), LinkError);
}

class ZentSensorMissing : public test::SensorBench {
 protected:
  ZentSensorMissing() : SensorBench({}) {}
};

// The identity read is still attempted, but with no chip to answer it start-up ends there and no
// setting is written.
TEST_F(ZentSensorMissing, AnEmptyBusHasNoIdentity) {
  NUVColorSensorZent sensor(comm, kBus, kHub);
  EXPECT_FALSE(sensor.initSensor());
  EXPECT_THAT(transcript(kBus, kChip), testing::ElementsAre("W 06", "R 1"));
}

}  // namespace
}  // namespace nuv
