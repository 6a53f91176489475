/*
 * Checks how raw blocks from the colour sensor are split into channels and proximity, and what is
 * computed from them. Blocks are built as 128-bit integers with the first byte lowest, the form in
 * which the split functions take them. The clear value and the dominant colour are then plain
 * arithmetic on the channels.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sensors/ZentReadings.h"

namespace nuv {
namespace {

// The block a read returns: the first byte least significant.
UInt128 block(const std::vector<std::uint8_t>& bytes) {
  UInt128 value = 0;
  // Each byte is widened before the shift, since a promoted int could not be shifted by the 32
  // bits and more that later bytes need.
  for (std::size_t k = 0; k < bytes.size(); ++k) value |= UInt128{bytes[k]} << (8 * k);
  return value;
}

struct AllCase {
  std::vector<std::uint8_t> bytes;
  ZentAllReading reading;
};

class ZentAllBlock : public testing::TestWithParam<AllCase> {};

TEST_P(ZentAllBlock, SplitsProximityAndFourChannels) {
  EXPECT_EQ(splitZentAllBlock(block(GetParam().bytes)), GetParam().reading);
}

// Bytes 0 and 1 hold proximity, followed by infrared, green, blue and red with three bytes each.
// Bytes left out of a block count as zero, as in the two-byte case.
INSTANTIATE_TEST_SUITE_P(
    Blocks, ZentAllBlock,
    testing::Values(
        AllCase{{0x34, 0x02, 0x10, 0, 0, 0x20, 0, 0, 0x30, 0, 0, 0x40, 0, 0},
                {.red = 64, .green = 32, .blue = 48, .infrared = 16, .proximity = 564}},
        AllCase{{0xFF, 0x0F}, {.proximity = 2047}},  // overflow flag dropped
        AllCase{
            {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
            {.red = 0xFFFFFF,
             .green = 0xFFFFFF,
             .blue = 0xFFFFFF,
             .infrared = 0xFFFFFF,
             .proximity = 2047}},
        AllCase{{0, 0, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x56, 0x34, 0x12},
                {.red = 0x123456, .green = 0x060504, .blue = 0x090807, .infrared = 0x030201}}));

TEST(ZentColorBlock, SplitsFourChannelsAndComputesClear) {
  // This block starts at infrared, without the proximity bytes. Clear is 64 + 32 + 48 - 2 * 16 =
  // 112.
  const auto reading = splitZentColorBlock(block({0x10, 0, 0, 0x20, 0, 0, 0x30, 0, 0, 0x40, 0, 0}));
  EXPECT_EQ(reading, (ZentRGBCReading{.red = 64, .green = 32, .blue = 48, .clear = 112}));
  const auto top = splitZentColorBlock(block({0, 0, 0, 0, 0, 0, 0, 0, 0, 0x56, 0x34, 0x12}));
  EXPECT_EQ(top.red, 0x123456u);
}

// Proximity is the low eleven bits and the flag is the bit above: 0x0FFF has it set, 0x07FF does
// not.
TEST(ZentProximity, ElevenBitsAndAnOverflowFlag) {
  EXPECT_EQ(zentProximity(0x0234), 564);
  EXPECT_EQ(zentProximity(0xFFFF), 2047);
  EXPECT_TRUE(zentProximityOverflow(0x0FFF));
  EXPECT_FALSE(zentProximityOverflow(0x07FF));
}

TEST(Rgbi2c, SubtractsTwiceTheInfrared) {
  // The result is signed and may fall below zero: 3 - 10 = -7.
  EXPECT_EQ(rgbi2c(1, 1, 1, 5), -7);
  EXPECT_EQ(rgbi2c(64, 32, 48, 16), 112);
}

struct DominantCase {
  std::int64_t r, g, b;
  std::string color;
};

class DominantColor : public testing::TestWithParam<DominantCase> {};

// Ties are settled in the order red, green, blue, so three equal values give red.
TEST_P(DominantColor, LargestWinsTiesGoToTheFirst) {
  EXPECT_EQ(getDominantColor(GetParam().r, GetParam().g, GetParam().b), GetParam().color);
}

INSTANTIATE_TEST_SUITE_P(Colors, DominantColor,
                         testing::Values(DominantCase{5, 5, 1, "red"},
                                         DominantCase{1, 5, 5, "green"},
                                         DominantCase{1, 1, 5, "blue"},
                                         DominantCase{5, 1, 5, "red"}, DominantCase{0, 0, 0, "red"},
                                         DominantCase{1, 2, 1, "green"},
                                         DominantCase{2, 1, 3, "blue"}));

}  // namespace
}  // namespace nuv
