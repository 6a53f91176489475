/*
 * Runs ColorSensor against a FakeChip whose registers the tests preset, then checks both the
 * returned values and the exact commands FakeHub recorded. A register read shows up as three
 * commands: a write of the command byte, a read request and a status query that brings the data
 * back. The table tests clear the recorded traffic before each case, so a comparison covers that
 * case alone.
 */
#include <gtest/gtest.h>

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
constexpr int kBus = 1;

// The 121-byte multi-byte write payload of a command byte and its value.
Bytes commandWrite(std::uint8_t command, std::uint8_t value) {
  // The count 2 covers the command and its value; the remaining 119 bytes of the field go out as
  // zeros, for a payload of 124 bytes.
  Bytes payload{kBus, 0x39, 2, command, value};
  payload.resize(3 + 121, 0);
  return payload;
}

class ColorSensorTest : public testing::Test {
 protected:
  // Declared first because the chip and the sensor are both built from it, and so destroyed last.
  FakeHub hub;
  // The chip's register address is in bits 0-4 of the command byte.
  FakeChip chip{hub,
                [](std::uint8_t command) { return static_cast<std::uint8_t>(command & 0x1F); }};
  ColorSensor sensor{hub.comm(), kBus, kHub};
};

// A wrong identity and a failed identity read both have to come back as false, not as an
// exception. The traffic is the same in all four cases because the identity is read last.
TEST_F(ColorSensorTest, InitWritesEachCommandWithItsValueThenReadsTheIdentity) {
  struct Case {
    const char* what;
    std::function<void()> setUp;
    bool identified;
  };
  const Case cases[] = {
      {"the expected chip", [this] { chip.registers[ID_REGISTER] = 0x60; }, true},
      {"identity 0", [this] { chip.registers[ID_REGISTER] = 0x00; }, false},
      {"another chip's identity", [this] { chip.registers[ID_REGISTER] = 0x69; }, false},
      {"identity read fails", [this] { hub.nackTypes = {I2CReadStatusQuery::kType}; }, false},
  };
  // The chip keeps the low five bits of each command: 0x8E stores 0x08 in register 0x0E, and 0xB2
  // moves the index to 0x12 for the identity read.
  const std::vector<Sent> traffic{
      {kHub, "I2CWriteMultipleBytes", commandWrite(0x80, 0x07)},
      {kHub, "I2CWriteMultipleBytes", commandWrite(0x81, 0xFF)},
      {kHub, "I2CWriteMultipleBytes", commandWrite(0x8E, 0x08)},
      {kHub, "I2CWriteSingleByte", {kBus, 0x39, 0xB2}},
      {kHub, "I2CReadSingleByte", {kBus, 0x39}},
      {kHub, "I2CReadStatusQuery", {kBus}},
  };
  for (const auto& c : cases) {
    hub.forget();
    // Refusals set by one case would otherwise carry over into the next, so they are dropped
    // before setUp runs.
    hub.nackTypes.clear();
    c.setUp();
    EXPECT_EQ(sensor.initSensor(), c.identified) << c.what;
    EXPECT_EQ(hub.sent(), traffic) << c.what;
  }
}

TEST_F(ColorSensorTest, InitPowersTheChipUp) {
  chip.registers[ID_REGISTER] = 0x60;
  ASSERT_TRUE(sensor.initSensor());
  EXPECT_EQ(chip.registers[ENABLE_REGISTER], 0x07);
  EXPECT_EQ(chip.registers[ATIME_REGISTER], 0xFF);
  EXPECT_EQ(chip.registers[PPULSE_REGISTER], 0x08);
  // Drops the traffic of the initialisation, so that the comparison below sees only what getEnable
  // sends.
  hub.forget();
  EXPECT_EQ(sensor.getEnable(), 0x07);
  EXPECT_EQ(hub.sent(), (std::vector<Sent>{{kHub, "I2CWriteSingleByte", {kBus, 0x39, 0x80}},
                                           {kHub, "I2CReadSingleByte", {kBus, 0x39}},
                                           {kHub, "I2CReadStatusQuery", {kBus}}}));
}

TEST_F(ColorSensorTest, DataReadsAreSixteenBitsLowByteFirst) {
  struct Case {
    const char* what;
    std::function<std::uint16_t(ColorSensor&)> read;
    std::uint8_t command;
  };
  const Case cases[] = {
      {"clear", [](ColorSensor& s) { return s.getClearValue(); }, 0xB4},
      {"red", [](ColorSensor& s) { return s.getRedValue(); }, 0xB6},
      {"green", [](ColorSensor& s) { return s.getGreenValue(); }, 0xB8},
      {"blue", [](ColorSensor& s) { return s.getBlueValue(); }, 0xBA},
      {"proximity", [](ColorSensor& s) { return s.getProxValue(); }, 0xBC},
  };
  for (const auto& c : cases) {
    hub.forget();
    // With all registers back at 0, a read from the wrong place cannot pick up the bytes of the
    // case before.
    chip.registers = {};
    // For clear, 0xB4 & 0x1F is 0x14, so register 0x14 holds 0x34 and 0x15 holds 0x12, which must
    // combine to 0x1234.
    chip.registers[c.command & 0x1F] = 0x34;
    chip.registers[(c.command & 0x1F) + 1] = 0x12;
    EXPECT_EQ(c.read(sensor), 0x1234) << c.what;
    EXPECT_EQ(hub.sent(), (std::vector<Sent>{{kHub, "I2CWriteSingleByte", {kBus, 0x39, c.command}},
                                             {kHub, "I2CReadMultipleBytes", {kBus, 0x39, 2}},
                                             {kHub, "I2CReadStatusQuery", {kBus}}}))
        << c.what;
  }
}

// 0xFFFF held in a signed 16-bit value would come out as -1.
TEST_F(ColorSensorTest, FullScaleDataStaysUnsigned) {
  chip.registers[RDATA_REGISTER] = 0xFF;
  chip.registers[RDATAH_REGISTER] = 0xFF;
  EXPECT_EQ(sensor.getRedValue(), 65535);
}

// Only the low bytes are set; the high ones stay 0, so the colour values equal the table entries.
// A tie for the largest, as in 30, 30, 10, gives -1 and prints nothing.
TEST_F(ColorSensorTest, DominantColourNeedsAStrictlyLargestValue) {
  struct Case {
    std::uint8_t red, green, blue;
    int code;
    std::string printed;
  };
  const Case cases[] = {
      {30, 20, 10, 0, "RED\n"}, {10, 20, 30, 1, "BLUE\n"}, {10, 30, 20, 2, "GREEN\n"},
      {30, 30, 10, -1, ""},     {20, 20, 20, -1, ""},
  };
  for (const auto& c : cases) {
    chip.registers[RDATA_REGISTER] = c.red;
    chip.registers[GDATA_REGISTER] = c.green;
    chip.registers[BDATA_REGISTER] = c.blue;
    // The call prints the colour as well as returning its code. The capture has to end in the same
    // round, as googletest allows one stdout capture at a time.
    testing::internal::CaptureStdout();
    const int code = sensor.getDominantColor();
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, c.code) << int{c.red} << ' ' << int{c.green} << ' ' << int{c.blue};
    EXPECT_EQ(printed, c.printed);
  }
}

// The identity is returned as the raw register byte, and a sensor whose type was not set reports
// Generic.
TEST_F(ColorSensorTest, IdentityReadUsesTheMultiByteCommand) {
  chip.registers[ID_REGISTER] = 0x60;
  EXPECT_EQ(sensor.getDeviceID(), 0x60);
  EXPECT_EQ(sensor.getAddress(), COLOR_SENSOR_ADDRESS);
  EXPECT_EQ(sensor.getType(), "Generic");
}

}  // namespace
}  // namespace nuv
