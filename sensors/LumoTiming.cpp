/*
 * Converts the distance chip's timing registers to periods, macro-period counts and microseconds,
 * and works out measurement budgets from them. Enables and raw registers are decoded to step
 * timeouts, which measurementTimingBudget() adds up to a total and finalRangeTimeoutForBudget()
 * uses to solve for the final step. Both share the sum of the other steps but start from different
 * overheads. The functions keep no state.
 */
#include "sensors/LumoTiming.h"

#include <algorithm>

namespace nuv {
namespace {

// Overheads of the steps, in microseconds.
constexpr std::int64_t kEndOverhead = 960;
constexpr std::int64_t kTccOverhead = 590;
constexpr std::int64_t kDssOverhead = 690;
constexpr std::int64_t kMsrcOverhead = 660;
constexpr std::int64_t kPreRangeOverhead = 660;
constexpr std::int64_t kFinalRangeOverhead = 550;
// Reading the budget counts a longer start than setting it does.
constexpr std::int64_t kStartOverheadRead = 1910;
// 590 less than for reading, so with the same step times the total read is that much longer than
// the one set.
constexpr std::int64_t kStartOverheadWrite = 1320;

constexpr int kLargestTimeoutExponent = 32;

// Start, end and every enabled step except the final range.
std::int64_t timeBeforeFinalRange(std::int64_t startOverhead,
                                  const LumoSequenceStepEnables& enables,
                                  const LumoSequenceStepTimeouts& timeouts) {
  std::int64_t used = startOverhead + kEndOverhead;
  if (enables.tcc) used += timeouts.msrc_dss_tcc_us + kTccOverhead;
  // The DSS term is doubled and replaces the MSRC one when both are enabled: at 100 microseconds
  // DSS adds 2 * (100 + 690) = 1580, MSRC alone 760.
  if (enables.dss) {
    used += 2 * (timeouts.msrc_dss_tcc_us + kDssOverhead);
  } else if (enables.msrc) {
    used += timeouts.msrc_dss_tcc_us + kMsrcOverhead;
  }
  if (enables.pre_range) used += timeouts.pre_range_us + kPreRangeOverhead;
  return used;
}

}  // namespace

// The sum is an int, so 255 gives 512 without wrapping; 6 gives 14.
std::int64_t decodeVcselPeriod(std::uint8_t reg_val) { return (reg_val + 1) * 2; }

std::int64_t decodeTimeout(std::uint16_t reg_val) {
  // 0x0203 has exponent 2 and mantissa 3, which gives (3 << 2) + 1 = 13.
  const int exponent = std::min(reg_val >> 8, kLargestTimeoutExponent);
  return (static_cast<std::int64_t>(reg_val & 0xFF) << exponent) + 1;
}

std::uint16_t encodeTimeout(std::int64_t timeout_mclks) {
  if (timeout_mclks <= 0) return 0;
  auto mantissa = static_cast<std::uint64_t>(timeout_mclks - 1);
  std::uint64_t exponent = 0;
  // Each shift drops a low bit, so large counts can round down: 1000 goes through 999 and 499 to
  // 249 with exponent 2, which decodes to 997.
  while (mantissa > 0xFF) {
    mantissa >>= 1;
    ++exponent;
  }
  return static_cast<std::uint16_t>(exponent * 256 + mantissa);
}

std::int64_t calcMacroPeriod(std::int64_t vcsel_period_pclks) {
  // Adding 500 rounds to the nearest nanosecond: 14 PCLKs give 53384.
  return (2304 * vcsel_period_pclks * 1655 + 500) / 1000;
}

std::int64_t timeoutMclksToMicroseconds(std::int64_t timeout_period_mclks,
                                        std::int64_t vcsel_period_pclks) {
  const std::int64_t macroPeriod = calcMacroPeriod(vcsel_period_pclks);
  return (timeout_period_mclks * macroPeriod + macroPeriod / 2) / 1000;
}

std::int64_t timeoutMicrosecondsToMclks(std::int64_t timeout_period_us,
                                        std::int64_t vcsel_period_pclks) {
  const std::int64_t macroPeriod = calcMacroPeriod(vcsel_period_pclks);
  // Half a period rounds to the nearest count: 5338 microseconds at 14 PCLKs give 100, not 99. The
  // period must not be 0, as it is the divisor; decodeVcselPeriod() gives at least 2.
  return (timeout_period_us * 1000 + macroPeriod / 2) / macroPeriod;
}

LumoSequenceStepEnables decodeSequenceStepEnables(std::uint8_t sequenceConfig) {
  const auto bit = [sequenceConfig](int n) { return ((sequenceConfig >> n) & 1) != 0; };
  LumoSequenceStepEnables enables;
  enables.tcc = bit(4);
  enables.dss = bit(3);
  enables.msrc = bit(2);
  enables.pre_range = bit(6);
  enables.final_range = bit(7);
  return enables;
}

LumoSequenceStepTimeouts decodeSequenceStepTimeouts(const LumoSequenceStepEnables& enables,
                                                    const LumoTimeoutRegisters& registers) {
  LumoSequenceStepTimeouts t;
  t.pre_range_vcsel_period_pclks = decodeVcselPeriod(registers.preRangeVcselPeriod);
  // The register holds the count less one, so 0 means 1 MCLK.
  t.msrc_dss_tcc_mclks = registers.msrcTimeout + 1;
  t.msrc_dss_tcc_us =
      timeoutMclksToMicroseconds(t.msrc_dss_tcc_mclks, t.pre_range_vcsel_period_pclks);
  t.pre_range_mclks = decodeTimeout(registers.preRangeTimeout);
  t.pre_range_us = timeoutMclksToMicroseconds(t.pre_range_mclks, t.pre_range_vcsel_period_pclks);
  t.final_range_vcsel_period_pclks = decodeVcselPeriod(registers.finalRangeVcselPeriod);
  t.final_range_mclks = decodeTimeout(registers.finalRangeTimeout);
  // Subtracted before the conversion, so that final_range_us covers the final step alone;
  // finalRangeTimeoutForBudget() adds the count back.
  if (enables.pre_range) t.final_range_mclks -= t.pre_range_mclks;
  t.final_range_us =
      timeoutMclksToMicroseconds(t.final_range_mclks, t.final_range_vcsel_period_pclks);
  return t;
}

std::int64_t measurementTimingBudget(const LumoSequenceStepEnables& enables,
                                     const LumoSequenceStepTimeouts& timeouts) {
  std::int64_t budget = timeBeforeFinalRange(kStartOverheadRead, enables, timeouts);
  if (enables.final_range) budget += timeouts.final_range_us + kFinalRangeOverhead;
  return budget;
}

std::optional<std::int64_t> finalRangeTimeoutForBudget(std::int64_t budget_us,
                                                       const LumoSequenceStepEnables& enables,
                                                       const LumoSequenceStepTimeouts& timeouts) {
  const std::int64_t used =
      timeBeforeFinalRange(kStartOverheadWrite, enables, timeouts) + kFinalRangeOverhead;
  // A budget equal to the overhead passes and leaves 0 for the final step. With pre-range at 1000
  // microseconds as the only other step, used is 1320 + 960 + 1000 + 660 + 550 = 4490.
  if (used > budget_us) return std::nullopt;
  std::int64_t finalRangeMclks =
      timeoutMicrosecondsToMclks(budget_us - used, timeouts.final_range_vcsel_period_pclks);
  if (enables.pre_range) finalRangeMclks += timeouts.pre_range_mclks;
  return finalRangeMclks;
}

}  // namespace nuv
