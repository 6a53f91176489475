/*
 * Checks I2CDevice, I2CChannel and the plain i2c and imu functions by comparing their results and
 * the commands FakeHub recorded. A read takes two exchanges, a request and then a status query
 * whose answer carries the data, so most read tests shape that second answer. They do it through
 * the hub's hooks: fill sets fields, reshape alters the raw bytes, nackTypes refuses commands and
 * answerDelay makes answers late. Hooks and recorded traffic last as long as the hub, so tests
 * that run several steps clear them in between.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <numeric>

#include "device/NUVI2C.h"
#include "link/LinkError.h"
#include "protocol/NUVmessages.h"
#include "tests/support/FakeHub.h"
#include "tests/support/HubPackets.h"

namespace nuv {
namespace {

using test::answering;
using test::Bytes;
using test::FakeHub;
using Sent = FakeHub::Sent;

constexpr int kHub = 2;

// The 121-byte bytesToWrite field holding these bytes first.
Bytes writeField(const Bytes& first) {
  // The given bytes must number at most 121, since the copy does not check. For 0x3D, 0x0C the
  // result is those two followed by 119 zeros.
  Bytes field(121, 0);
  std::copy(first.begin(), first.end(), field.begin());
  return field;
}

// The head is taken by value, so the caller's bytes stay as they were while the tail is added to
// the copy.
Bytes concat(Bytes head, const Bytes& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// Cuts a read-status answer after `dataBytes` bytes of payloadBytes.
std::function<void(Bytes&)> statusAnswerCutTo(std::size_t dataBytes) {
  return [dataBytes](Bytes& answer) {
    // Other answers, such as the one to the read request, must pass unchanged or the read would
    // fail before its status query.
    if (test::typeOf(answer) != I2CReadStatusQuery_RSP::kType) return;
    // The resize also drops the old checksum. With one data byte 13 bytes remain, and the length
    // written next is 14 because it counts the checksum still to come.
    answer.resize(10 + 2 + dataBytes);  // frame and header, i2cStatus, byteRead, data
    answer[2] = static_cast<std::uint8_t>(answer.size() + 1);
    // The high byte of the length can be 0 only while the whole answer stays below 256 bytes,
    // which holds for the cuts used here.
    answer[3] = 0;
    // Has to come last: the checksum is computed over the new length as well as the shortened
    // data.
    answer.push_back(checksum(answer));
  };
}

// The device sits on bus 0 at address 40, which error messages show as 0x28.
class I2CDeviceTest : public testing::Test {
 protected:
  void answerReadsWith(const Bytes& data) {
    // The data is captured by copy because the hook runs later, when the caller's temporary is
    // gone.
    hub.fill = answering<I2CReadStatusQuery_RSP>([data](auto& answer) {
      answer.i2cStatus = 0;
      answer.payloadBytes.setBytes(data);
    });
  }

  FakeHub hub;
  I2CDevice device{hub.comm(), 0, kHub, 40};
};

// The type is a label kept in the device; neither reading nor changing it sends anything.
TEST_F(I2CDeviceTest, NewDeviceIsGeneric) {
  EXPECT_EQ(device.getType(), "Generic");
  device.setType("Custom");
  EXPECT_EQ(device.getType(), "Custom");
  EXPECT_TRUE(hub.sent().empty());
}

// The count decides how much of the value is sent, from the low end up: 0x0C3D with count 2 gives
// 0x3D, 0x0C, while 0xFF3D with count 1 gives 0x3D alone.
TEST_F(I2CDeviceTest, WritesPutTheLowBytesOnTheBusLeastSignificantFirst) {
  struct Case {
    const char* what;
    std::function<void(I2CDevice&)> call;
    Sent expected;
  };
  const Case cases[] = {
      {"register write",
       [](I2CDevice& d) { d.writeMultipleBytes(2, 0x0C3D); },
       {kHub, "I2CWriteMultipleBytes", concat({0, 40, 2}, writeField({0x3D, 0x0C}))}},
      {"bytes above numBytes are not sent",
       [](I2CDevice& d) { d.writeMultipleBytes(1, 0xFF3D); },
       {kHub, "I2CWriteMultipleBytes", concat({0, 40, 1}, writeField({0x3D}))}},
      {"seven bytes",
       [](I2CDevice& d) { d.writeMultipleBytes(7, 0x050403020100B0); },
       {kHub, "I2CWriteMultipleBytes",
        concat({0, 40, 7}, writeField({0xB0, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05}))}},
      {"single byte",
       [](I2CDevice& d) { d.writeByte(0x80); },
       {kHub, "I2CWriteSingleByte", {0, 40, 0x80}}},
  };
  for (const auto& c : cases) {
    hub.forget();
    c.call(device);
    EXPECT_EQ(hub.sent(), std::vector<Sent>{c.expected}) << c.what;
  }
}

// The bytes run from 0xF0 to 0xFF. None is zero, so a lost byte shows up, and all have the top bit
// set, so a sign extension would spoil its neighbours.
TEST_F(I2CDeviceTest, SixteenByteWriteKeepsEveryByte) {
  UInt128 value = 0;
  Bytes bytes(16);
  std::iota(bytes.begin(), bytes.end(), std::uint8_t{0xF0});
  // Each byte is widened before the shift, which reaches 120 bits; a plain byte would be promoted
  // to int, too narrow for that.
  for (std::size_t k = 0; k < bytes.size(); ++k) value |= UInt128{bytes[k]} << (8 * k);
  device.writeMultipleBytes(16, value);
  EXPECT_EQ(hub.sent().at(0).payload, concat({0, 40, 16}, writeField(bytes)));
}

// Forty bytes do not fit the 16 of a UInt128, so this function takes a byte vector. The count in
// the payload comes from its size.
TEST_F(I2CDeviceTest, LongWritesTakeBytes) {
  Bytes bytes(40);
  std::iota(bytes.begin(), bytes.end(), std::uint8_t{1});
  i2cWriteMultipleBytes(hub.comm(), kHub, 3, 0x29, bytes);
  EXPECT_EQ(hub.sent(), (std::vector<Sent>{{kHub, "I2CWriteMultipleBytes",
                                            concat({3, 0x29, 40}, writeField(bytes))}}));
}

TEST_F(I2CDeviceTest, ReadIsARequestThenAStatusQueryOfTheSameBus) {
  // The same two bytes answer both reads: readByte keeps the first, 0x34, and the two-byte read
  // puts the second above it for 0x1234.
  answerReadsWith({0x34, 0x12});
  // A bus other than the fixture's 0, so a status query sent to a fixed bus would be noticed.
  I2CDevice onBus2(hub.comm(), 2, kHub, 0x39);
  EXPECT_EQ(onBus2.readByte(), 0x34);
  EXPECT_EQ(static_cast<std::uint64_t>(onBus2.readMultipleBytes(2)), 0x1234u);
  EXPECT_EQ(hub.sent(), (std::vector<Sent>{{kHub, "I2CReadSingleByte", {2, 0x39}},
                                           {kHub, "I2CReadStatusQuery", {2}},
                                           {kHub, "I2CReadMultipleBytes", {2, 0x39, 2}},
                                           {kHub, "I2CReadStatusQuery", {2}}}));
}

TEST_F(I2CDeviceTest, ReadKeepsOnlyTheBytesAskedFor) {
  Bytes data(14);
  std::iota(data.begin(), data.end(), std::uint8_t{0xA1});
  // Were this fifteenth byte not dropped, it would appear above the fourteen expected ones.
  data.push_back(0x77);  // one more than asked
  answerReadsWith(data);
  UInt128 expected = 0;
  for (std::size_t k = 0; k < 14; ++k) expected |= UInt128{data[k]} << (8 * k);
  EXPECT_TRUE(device.readMultipleBytes(14) == expected);
  // Three bytes of the same answer, 0xA1, 0xA2 and 0xA3, with the first lowest.
  EXPECT_EQ(static_cast<std::uint64_t>(device.readMultipleBytes(3)), 0xA3A2A1u);
}

TEST_F(I2CDeviceTest, BytesMissingFromAShortAnswerReadAsZero) {
  answerReadsWith({0x7F, 0x55});
  // The cut leaves 0x7F and removes 0x55, so the three-byte read sees one real byte and two zeros.
  hub.reshape = statusAnswerCutTo(1);
  EXPECT_EQ(static_cast<std::uint64_t>(device.readMultipleBytes(3)), 0x7Fu);
}

// One data byte is enough for a value padded with zeros, but with none the read must throw and not
// return 0.
TEST_F(I2CDeviceTest, AnswerWithoutDataBytesFailsTheRead) {
  hub.reshape = statusAnswerCutTo(0);
  EXPECT_THROW(device.readByte(), LinkError);
}

// The failures lie at successive steps of a read, and the count of commands sent shows where it
// stopped: 2 when the status query reports no chip, 1 when the request is refused, 0 when the
// index write before it was.
TEST_F(I2CDeviceTest, AReadFailsWhenTheHubOrTheChipDidNot) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    LinkError::Reason reason;
    const char* message;
    std::size_t sent;  // after the index write; nothing more is asked once one step failed
  };
  const Case cases[] = {
      {"no chip acknowledged",
       [&] {
         hub.fill = answering<I2CReadStatusQuery_RSP>([](auto& answer) { answer.i2cStatus = 1; });
       },
       LinkError::Reason::NoDevice, "no device at 0x28 on bus 0 of hub 2 (I2C status 1)", 2},
      {"the hub refused the request", [&] { hub.nackTypes = {I2CReadSingleByte::kType}; },
       LinkError::Reason::UnexpectedAnswer, "the hub refused the I2C read request of 0x28", 1},
      {"the hub refused the index write", [&] { hub.nackTypes = {I2CWriteSingleByte::kType}; },
       LinkError::Reason::UnexpectedAnswer, "the hub refused the I2C register index write", 0},
  };
  for (const auto& c : cases) {
    // Both hooks are reset before arrange, because each case sets only the one it needs.
    hub.fill = nullptr;
    hub.nackTypes.clear();
    c.arrange();
    // Must follow arrange so that the last case can refuse it. The write itself does not throw;
    // the device remembers the refusal, and the next read reports it without sending a request.
    device.writeByte(0x10);
    hub.forget();
    try {
      device.readByte();
      ADD_FAILURE() << c.what << ": no error";
    } catch (const LinkError& error) {
      EXPECT_EQ(error.reason(), c.reason) << c.what;
      EXPECT_THAT(error.what(), testing::HasSubstr(c.message)) << c.what;
    }
    EXPECT_EQ(hub.sent().size(), c.sent) << c.what;
  }
}

// A request sent twice may have been carried out twice, so its data cannot be relied on to start
// at the wanted register. The device writes its last index again and repeats the read.
TEST_F(I2CDeviceTest, AReadThatMayHaveRunTwiceIsDoneAgainFromItsRegister) {
  answerReadsWith({0xEE, 0xAA, 0x10});
  // The first read request is answered too late: it went out twice.
  int requests = 0;
  hub.answerDelay = [&](const NUVPacket& command) {
    // The counter moves only for read requests, because the right side of && is skipped for other
    // commands. Only the first one is late, so the repeated read succeeds.
    const bool late = command.type() == I2CReadMultipleBytes::kType && requests++ == 0;
    return late ? std::chrono::milliseconds(1200) : std::chrono::milliseconds(0);
  };
  device.writeByte(0xC0);
  // Forgets the index write, so the write found in the list below can only be the device's own
  // return to the register.
  hub.forget();
  // The bytes 0xEE, 0xAA, 0x10 come lowest first, so the value is 0x10AAEE.
  EXPECT_EQ(static_cast<std::uint64_t>(device.readMultipleBytes(3)), 0x10AAEEu);
  EXPECT_EQ(hub.sentNames(),
            (std::vector<std::string>{"I2CReadMultipleBytes", "I2CReadMultipleBytes",
                                      "I2CWriteSingleByte", "I2CReadMultipleBytes",
                                      "I2CReadStatusQuery"}));
  EXPECT_EQ(hub.sent()[2].payload, (Bytes{0, 40, 0xC0})) << "back to the register";

  // Without a register to go back to, the read fails rather than guess.
  FakeHub other;
  // Here read requests are answered late without exception, and the device made below has never
  // written an index.
  other.answerDelay = [](const NUVPacket& command) {
    return command.type() == I2CReadMultipleBytes::kType ? std::chrono::milliseconds(1200)
                                                         : std::chrono::milliseconds(0);
  };
  I2CDevice unindexed(other.comm(), 0, kHub, 40);
  // The read ends after the two transmissions: no index write, no further request and no status
  // query.
  EXPECT_THROW(unindexed.readMultipleBytes(3), LinkError);
  EXPECT_EQ(other.sentNames(),
            (std::vector<std::string>{"I2CReadMultipleBytes", "I2CReadMultipleBytes"}));
}

TEST_F(I2CDeviceTest, BlockReadConfigurationAndQuery) {
  hub.fill = answering<I2CBlockReadQuery_RSP>([](auto& answer) {
    answer.address = 0x28;
    answer.numberOfBytes = 6;
  });
  device.setBlockReadConfig(0x08, 6, 50);
  // The query answer is handed back whole, and as gives null when it is of another type, hence the
  // ASSERT before the field is read.
  const auto result = device.getBlockReadConfig();
  ASSERT_NE(result.as<I2CBlockReadQuery_RSP>(), nullptr);
  EXPECT_EQ(result.as<I2CBlockReadQuery_RSP>()->payload.numberOfBytes, 6);
  EXPECT_EQ(hub.sent(), (std::vector<Sent>{{kHub, "I2CBlockReadConfig", {0, 40, 0x08, 6, 50}},
                                           {kHub, "I2CBlockReadQuery", {0}}}));
  // Unlike the byte reads, this query reports silence in its result and does not throw.
  hub.silent = true;
  EXPECT_TRUE(device.getBlockReadConfig().isSilence());
}

// The setters change only the device's own fields; the write is the single command sent, and it
// goes to the new hub 6, bus 3 and address 0x52.
TEST_F(I2CDeviceTest, AccessorsRetargetTheDevice) {
  device.setChannel(3);
  device.setDestination(6);
  device.setAddress(0x52);
  device.writeByte(1);
  EXPECT_EQ(device.getChannel(), 3);
  EXPECT_EQ(device.getDestination(), 6);
  EXPECT_EQ(device.getAddress(), 0x52);
  EXPECT_EQ(hub.sent(), (std::vector<Sent>{{6, "I2CWriteSingleByte", {3, 0x52, 1}}}));
}

TEST(I2CCommandsTest, QueriesReturnTheirFields) {
  FakeHub hub;
  // One hook serves three queries by testing the type of the answer; answers of other types are
  // left as they are.
  hub.fill = [](NUVPacket& answer, const NUVPacket&) {
    if (auto* write = dynamic_cast<I2CWriteStatusQuery_RSP*>(&answer)) {
      write->payload.i2cStatus = 1;
      write->payload.numBytes = 2;
    } else if (auto* read = dynamic_cast<I2CReadStatusQuery_RSP*>(&answer)) {
      read->payload.i2cStatus = 3;
      read->payload.byteRead = 4;
      // The low byte comes first, so 0x0605 reads back as byte 0 = 5 and byte 1 = 6.
      read->payload.payloadBytes = 0x0605;
    } else if (auto* imu = dynamic_cast<IMUBlockReadQuery_RSP*>(&answer)) {
      imu->payload.startRegister = 0x1A;
    }
  };
  EXPECT_EQ(i2cWriteStatusQuery(hub.comm(), kHub, 1),
            (std::pair<std::uint8_t, std::uint8_t>(1, 2)));
  const auto status = i2cReadStatusQuery(hub.comm(), kHub, 1);
  EXPECT_EQ(status.i2cStatus, 3);
  EXPECT_EQ(status.byteRead, 4);
  EXPECT_EQ(status.payloadBytes.byteAt(0), 5);
  EXPECT_EQ(status.payloadBytes.byteAt(1), 6);
  imuBlockReadConfig(hub.comm(), kHub, 0x1A, 6, 20);
  EXPECT_EQ(imuBlockReadQuery(hub.comm(), kHub).as<IMUBlockReadQuery_RSP>()->payload.startRegister,
            0x1A);
  EXPECT_EQ(hub.sent(), (std::vector<Sent>{{kHub, "I2CWriteStatusQuery", {1}},
                                           {kHub, "I2CReadStatusQuery", {1}},
                                           {kHub, "IMUBlockReadConfig", {0x1A, 6, 20}},
                                           {kHub, "IMUBlockReadQuery", {0}}}));
}

class I2CChannelTest : public testing::Test {
 protected:
  FakeHub hub;
  I2CChannel channel{hub.comm(), 1, kHub};
};

TEST_F(I2CChannelTest, SetSpeedConfiguresThenReportsTheHubsCode) {
  // The hub reports 2 although 1 is requested, which shows that setSpeed returns the hub's answer
  // and not its own argument.
  hub.fill = answering<I2CConfigureQuery_RSP>([](auto& answer) { answer.speedCode = 2; });
  EXPECT_EQ(channel.setSpeed(1), 2);
  EXPECT_EQ(hub.sent(), (std::vector<Sent>{{kHub, "I2CConfigureChannel", {1, 1}},
                                           {kHub, "I2CConfigureQuery", {1}}}));
}

// Devices take bus and hub from the channel. The colour sensor and IMU bring their own addresses,
// 0x39 and 0x28, while addDevice is given one. The names are only keys of the device map and leave
// the type at Generic.
TEST_F(I2CChannelTest, DevicesAreMadeOnThisBusAndHubWithoutTraffic) {
  const auto& generic = channel.addDevice(0x29, "2COL1");
  const auto& colour = channel.addColorSensor("0COL1");
  const auto& imu = channel.addIMU("0IMU");
  struct Expected {
    const I2CDevice& device;
    std::uint8_t address;
  };
  for (const auto& [device, address] :
       {Expected{generic, 0x29}, Expected{colour, 0x39}, Expected{imu, 0x28}}) {
    EXPECT_EQ(device.getChannel(), 1);
    EXPECT_EQ(device.getDestination(), kHub);
    EXPECT_EQ(device.getAddress(), address);
    EXPECT_EQ(device.getType(), "Generic");
  }
  EXPECT_EQ(channel.getDevices().size(), 3u);
  // Compares addresses, not contents: the returned reference is the stored device itself, so
  // changes through it reach the channel's entry.
  EXPECT_EQ(channel.getDevices().at("0IMU").get(), &imu);
  EXPECT_TRUE(hub.sent().empty());
}

// The second device takes over the map entry, so a reference obtained from the first add must not
// be used afterwards.
TEST_F(I2CChannelTest, AddingUnderATakenNameReplacesTheDevice) {
  channel.addDevice(0x29, "0COL1");
  auto& second =
      channel.addI2CDevice("0COL1", std::make_unique<I2CDevice>(hub.comm(), 1, kHub, 0x52));
  ASSERT_EQ(channel.getDevices().size(), 1u);
  EXPECT_EQ(channel.getDevices().at("0COL1").get(), &second);
  EXPECT_EQ(second.getAddress(), 0x52);
}

// A channel passes on its hub when a device is made and does not update it later: the IMU stays on
// hub 2, while the device added after the change gets hub 7.
TEST_F(I2CChannelTest, NewDestinationLeavesRegisteredDevicesAlone) {
  channel.addIMU("0IMU");
  channel.setDestination(7);
  channel.setChannel(2);
  EXPECT_EQ(channel.getDestination(), 7);
  EXPECT_EQ(channel.getChannel(), 2);
  EXPECT_EQ(channel.getDevices().at("0IMU")->getDestination(), kHub);
  EXPECT_EQ(channel.addDevice(0x10, "new").getDestination(), 7);
}

}  // namespace
}  // namespace nuv
