/*
 * Checks how a factory map of enabled SPADs is cut down to the wanted number of reference SPADs.
 * The selection walks the 48 bits from the lowest bit of byte 0, clears those before the start
 * position and those after the count is reached, and keeps the enabled ones between. Its trace
 * records these steps in the same order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "sensors/LumoSpads.h"

namespace nuv {
namespace {

struct SpadCase {
  LumoSpadMap factory;
  int count;
  bool aperture;
  LumoSpadMap selected;
};

class ReferenceSpads : public testing::TestWithParam<SpadCase> {};

TEST_P(ReferenceSpads, KeepsTheFirstCountEnabledFromTheStart) {
  const auto& c = GetParam();
  EXPECT_EQ(selectReferenceSpads(c.factory, c.count, c.aperture).map, c.selected);
}

constexpr LumoSpadMap kAllEnabled{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// Aperture selections start at bit 12, so three SPADs are bits 12 to 14, or 0x70 in byte 1. In the
// 0x55 map, bytes 0 and 1 give four each and byte 2 the last two, 0x05.
INSTANTIATE_TEST_SUITE_P(
    Maps, ReferenceSpads,
    testing::Values(
        SpadCase{kAllEnabled, 3, true, {0x00, 0x70, 0x00, 0x00, 0x00, 0x00}},
        SpadCase{{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, 5, true, {0x00, 0xF0, 0x01, 0, 0, 0}},
        SpadCase{kAllEnabled, 3, false, {0x07, 0x00, 0x00, 0x00, 0x00, 0x00}},
        SpadCase{kAllEnabled, 0, false, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        // disabled SPADs are skipped, not counted
        SpadCase{{0x55, 0x55, 0x55, 0x55, 0x55, 0x55}, 10, false, {0x55, 0x55, 0x05, 0, 0, 0}},
        // fewer enabled than asked for: all of them from the start on
        SpadCase{kAllEnabled, 100, true, {0x00, 0xF0, 0xFF, 0xFF, 0xFF, 0xFF}}));

TEST(ReferenceSpads, ApertureSpadsStartAtTwelve) {
  EXPECT_EQ(firstSpadToEnable(true), 12);
  EXPECT_EQ(firstSpadToEnable(false), 0);
}

// With every SPAD enabled each bit leaves one entry, so a trace index is a SPAD number: 0 to 11
// are cleared, 12 to 14 counted, 15 to 47 cleared.
TEST(ReferenceSpads, TracesEveryClearedAndCountedBit) {
  const auto trace = selectReferenceSpads(kAllEnabled, 3, true).trace;
  ASSERT_EQ(trace.size(), 48u);
  EXPECT_EQ(trace[0], "TMP IDX A: 0 set to 0xfe");
  EXPECT_EQ(trace[7], "TMP IDX A: 0 set to 0x0");
  EXPECT_EQ(trace[11], "TMP IDX A: 1 set to 0xf0");
  EXPECT_EQ(trace[12], "TMP IDX B: spads_enabled+=1");
  EXPECT_EQ(trace[15], "TMP IDX A: 1 set to 0x70");
  EXPECT_EQ(trace[47], "TMP IDX A: 5 set to 0x0");
  EXPECT_EQ(std::count(trace.begin(), trace.end(), "TMP IDX B: spads_enabled+=1"), 3);
}

}  // namespace
}  // namespace nuv
