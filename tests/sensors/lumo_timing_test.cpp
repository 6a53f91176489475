/*
 * Checks the timing arithmetic of the distance sensor, from single register values up to a whole
 * measurement budget. Register timeouts are decoded to macro periods (mclks), which the VCSEL
 * period (pclks) turns into microseconds. The decoded step timeouts then feed both the budget sum
 * and its counterpart, which finds the final range timeout that fits a given budget. The later
 * tests share one set of tuned registers and enables, so changing those shifts most of their
 * expected numbers.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "sensors/LumoTiming.h"

namespace nuv {
namespace {

struct TimeoutCase {
  std::int64_t mclks;
  std::uint16_t encoded;
};

class EncodeTimeout : public testing::TestWithParam<TimeoutCase> {};

TEST_P(EncodeTimeout, GivesMantissaAndExponent) {
  EXPECT_EQ(encodeTimeout(GetParam().mclks), GetParam().encoded);
}

// One is subtracted first, then the value is halved until it fits a byte, and the halvings become
// the high byte. For 569: 568, 284, 142 is two halvings, giving 0x028E. Counts of zero or less
// encode as 0.
INSTANTIATE_TEST_SUITE_P(Counts, EncodeTimeout,
                         testing::Values(TimeoutCase{-5, 0x0000}, TimeoutCase{0, 0x0000},
                                         TimeoutCase{1, 0x0000}, TimeoutCase{2, 0x0001},
                                         TimeoutCase{256, 0x00FF}, TimeoutCase{257, 0x0180},
                                         TimeoutCase{569, 0x028E}, TimeoutCase{65536, 0x08FF},
                                         TimeoutCase{4294967296, 0x18FF}));

class DecodeTimeout : public testing::TestWithParam<TimeoutCase> {};

TEST_P(DecodeTimeout, ShiftsMantissaByExponent) {
  EXPECT_EQ(decodeTimeout(GetParam().encoded), GetParam().mclks);
}

// Decoding is the low byte shifted left by the high byte, plus one: 0x01FE gives 254 * 2 + 1 =
// 509. Encoding drops low bits, so 65536 encodes to 0x08FF but that decodes to 65281.
INSTANTIATE_TEST_SUITE_P(Registers, DecodeTimeout,
                         testing::Values(TimeoutCase{257, 0x0180}, TimeoutCase{509, 0x01FE},
                                         TimeoutCase{151, 0x0096}, TimeoutCase{1, 0x0000},
                                         TimeoutCase{65281, 0x08FF},
                                         // exponents past 32 count as 32
                                         TimeoutCase{(std::int64_t{1} << 32) + 1, 0xFF01}));

TEST(Timeout, EncodingADecodedRegisterGivesItBack) {
  for (unsigned exponent = 0; exponent <= 24; ++exponent) {
    // The mantissas all have their top bit set, because only those come back unchanged when the
    // exponent is above zero. 0x0140 would decode to 129 and encode again as 0x0080.
    for (unsigned mantissa : {0x80U, 0x96U, 0xFEU, 0xFFU}) {
      const auto reg = static_cast<std::uint16_t>(exponent << 8 | mantissa);
      EXPECT_EQ(encodeTimeout(decodeTimeout(reg)), reg) << "register " << reg;
    }
  }
}

TEST(Periods, VcselAndMacroPeriods) {
  EXPECT_EQ(decodeVcselPeriod(0x06), 14);
  EXPECT_EQ(decodeVcselPeriod(0x04), 10);
  EXPECT_EQ(calcMacroPeriod(14), 53384);
  EXPECT_EQ(calcMacroPeriod(10), 38131);
  EXPECT_EQ(calcMacroPeriod(12), 45757);
}

// Both directions share this struct, so the microseconds stand last even where they are the input.
struct ConversionCase {
  std::int64_t mclks;
  std::int64_t pclks;
  std::int64_t us;
};

class MclksToMicroseconds : public testing::TestWithParam<ConversionCase> {};

TEST_P(MclksToMicroseconds, RoundsToNearest) {
  EXPECT_EQ(timeoutMclksToMicroseconds(GetParam().mclks, GetParam().pclks), GetParam().us);
}

// The expected values include half a macro period before the division by 1000: 38 * 53384 + 26692
// = 2055284, giving 2055. That is why 0 mclks at 10 pclks still gives 19.
INSTANTIATE_TEST_SUITE_P(Values, MclksToMicroseconds,
                         testing::Values(ConversionCase{38, 14, 2055},
                                         ConversionCase{151, 14, 8087},
                                         ConversionCase{358, 10, 13669},
                                         ConversionCase{0, 10, 19}));

class MicrosecondsToMclks : public testing::TestWithParam<ConversionCase> {};

TEST_P(MicrosecondsToMclks, RoundsToNearest) {
  EXPECT_EQ(timeoutMicrosecondsToMclks(GetParam().us, GetParam().pclks), GetParam().mclks);
}

// Read from right to left: 15933 us at 10 pclks is 418 macro periods of 38131 ns. The step from 0
// to 1 lies at half a period, about 19.07 us, so 18 gives 0 and 20 gives 1.
INSTANTIATE_TEST_SUITE_P(Values, MicrosecondsToMclks,
                         testing::Values(ConversionCase{418, 10, 15933}, ConversionCase{1, 10, 20},
                                         ConversionCase{0, 10, 18}, ConversionCase{0, 14, 0}));

struct EnablesCase {
  std::uint8_t config;
  LumoSequenceStepEnables enables;
};

class SequenceEnables : public testing::TestWithParam<EnablesCase> {};

TEST_P(SequenceEnables, DecodesTheConfigBits) {
  EXPECT_EQ(decodeSequenceStepEnables(GetParam().config), GetParam().enables);
}

// 0x14 sets bits 2 and 4, which carry msrc and tcc between them. 0xE8 turns on the other three
// steps, and bit 0 enables nothing.
INSTANTIATE_TEST_SUITE_P(
    Configs, SequenceEnables,
    testing::Values(
        EnablesCase{0x00, {}},
        EnablesCase{
            0xFF, {.tcc = true, .msrc = true, .dss = true, .pre_range = true, .final_range = true}},
        EnablesCase{0xE8, {.dss = true, .pre_range = true, .final_range = true}},
        EnablesCase{0x14, {.tcc = true, .msrc = true}}, EnablesCase{0x01, {}}));

// The chip's registers after its tuning settings.
constexpr LumoTimeoutRegisters kTunedRegisters{.preRangeVcselPeriod = 0x06,
                                               .msrcTimeout = 0x25,
                                               .preRangeTimeout = 0x0096,
                                               .finalRangeVcselPeriod = 0x04,
                                               .finalRangeTimeout = 0x01FE};
// The same steps that config 0xE8 decodes to.
constexpr LumoSequenceStepEnables kTunedEnables{
    .dss = true, .pre_range = true, .final_range = true};

// The final range register counts the pre-range too, so 509 - 151 = 358 is left when pre-range is
// enabled. The msrc timeout is a plain byte plus one: 0x25 is 37, giving 38.
TEST(SequenceTimeouts, FinalRangeExcludesAnEnabledPreRange) {
  const LumoSequenceStepTimeouts expected{.pre_range_vcsel_period_pclks = 14,
                                          .final_range_vcsel_period_pclks = 10,
                                          .msrc_dss_tcc_mclks = 38,
                                          .pre_range_mclks = 151,
                                          .final_range_mclks = 358,
                                          .msrc_dss_tcc_us = 2055,
                                          .pre_range_us = 8087,
                                          .final_range_us = 13669};
  EXPECT_EQ(decodeSequenceStepTimeouts(kTunedEnables, kTunedRegisters), expected);

  const auto withoutPreRange = decodeSequenceStepTimeouts({.final_range = true}, kTunedRegisters);
  EXPECT_EQ(withoutPreRange.final_range_mclks, 509);
  EXPECT_EQ(withoutPreRange.final_range_us, 19427);
}

struct BudgetCase {
  LumoSequenceStepEnables enables;
  std::int64_t budget_us;
};

class TimingBudget : public testing::TestWithParam<BudgetCase> {};

TEST_P(TimingBudget, AddsTheEnabledSteps) {
  // The timeouts are decoded with the tuned enables in every case, so final_range_us stays 13669
  // even when the case itself leaves pre-range off.
  const auto timeouts = decodeSequenceStepTimeouts(kTunedEnables, kTunedRegisters);
  EXPECT_EQ(measurementTimingBudget(GetParam().enables, timeouts), GetParam().budget_us);
}

// With no step enabled 2870 us of overhead remain. The tuned sum is 2870 + 5490 for dss + 8747 for
// pre-range + 14219 for final range = 31326.
INSTANTIATE_TEST_SUITE_P(
    Steps, TimingBudget,
    testing::Values(BudgetCase{{}, 2870}, BudgetCase{{.tcc = true}, 5515},
                    BudgetCase{{.msrc = true}, 5585},
                    BudgetCase{{.msrc = true, .dss = true}, 8360},  // dss counts instead of msrc
                    BudgetCase{{.pre_range = true}, 11617},
                    BudgetCase{{.final_range = true}, 17089}, BudgetCase{kTunedEnables, 31326}));

TEST(TimingBudget, FinalRangeTakesWhatTheOtherStepsLeave) {
  const auto timeouts = decodeSequenceStepTimeouts(kTunedEnables, kTunedRegisters);
  // 33000 - 17067 leaves 15933 us, which is 418 mclks at 10 pclks. The 151 of the pre-range are
  // added back because the register counts both.
  EXPECT_EQ(finalRangeTimeoutForBudget(33000, kTunedEnables, timeouts), 569);
  EXPECT_EQ(encodeTimeout(569), 0x028E);
  // The other steps and overheads take 17067 us.
  EXPECT_EQ(finalRangeTimeoutForBudget(17067, kTunedEnables, timeouts), 151);
  // One microsecond short gives no timeout at all, while an exact fit above still gives the bare
  // pre-range count.
  EXPECT_EQ(finalRangeTimeoutForBudget(17066, kTunedEnables, timeouts), std::nullopt);
  // Without pre-range nothing is added back, and the steps that are off leave their time to the
  // final range.
  EXPECT_EQ(finalRangeTimeoutForBudget(33000, {.final_range = true}, timeouts), 791);
}

}  // namespace
}  // namespace nuv
