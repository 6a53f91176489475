#pragma once

#include <cstdint>
#include <optional>

namespace nuv {

// Timing arithmetic of the time-of-flight distance chip. The chip counts time in VCSEL
// pulse periods (PCLKs, a register value r meaning (r + 1) * 2 PCLKs) and macro periods
// (MCLKs, 2304 PCLKs of 1.655 ns); timeouts are stored as a mantissa byte and an
// exponent byte. Every division rounds down.

// Which steps of a measurement sequence are enabled (register 0x01).
struct LumoSequenceStepEnables {
  bool tcc = false;
  bool msrc = false;
  bool dss = false;
  bool pre_range = false;
  bool final_range = false;

  friend bool operator==(const LumoSequenceStepEnables&, const LumoSequenceStepEnables&) = default;
};

// The periods and timeouts of the steps, in PCLKs, MCLKs and microseconds.
struct LumoSequenceStepTimeouts {
  std::int64_t pre_range_vcsel_period_pclks = 0;
  std::int64_t final_range_vcsel_period_pclks = 0;
  std::int64_t msrc_dss_tcc_mclks = 0;
  std::int64_t pre_range_mclks = 0;
  std::int64_t final_range_mclks = 0;
  std::int64_t msrc_dss_tcc_us = 0;
  std::int64_t pre_range_us = 0;
  std::int64_t final_range_us = 0;

  friend bool operator==(const LumoSequenceStepTimeouts&,
                         const LumoSequenceStepTimeouts&) = default;
};

// The raw register values the step timeouts derive from.
struct LumoTimeoutRegisters {
  std::uint8_t preRangeVcselPeriod = 0;    // 0x50
  std::uint8_t msrcTimeout = 0;            // 0x46
  std::uint16_t preRangeTimeout = 0;       // 0x51-0x52, high byte first
  std::uint8_t finalRangeVcselPeriod = 0;  // 0x70
  std::uint16_t finalRangeTimeout = 0;     // 0x71-0x72, high byte first
};

// Shortest budget the chip accepts, in microseconds.
inline constexpr std::int64_t kMinTimingBudgetUs = 20000;

std::int64_t decodeVcselPeriod(std::uint8_t reg_val);
// Mantissa (low byte) shifted left by the exponent (high byte), plus one. Exponents above
// 32 never occur on a working chip; they count as 32 so that the arithmetic stays exact.
std::int64_t decodeTimeout(std::uint16_t reg_val);
// Inverse of decodeTimeout for counts up to 2^32; counts of 0 or less encode as 0.
std::uint16_t encodeTimeout(std::int64_t timeout_mclks);
// Length of one macro period in nanoseconds.
std::int64_t calcMacroPeriod(std::int64_t vcsel_period_pclks);
std::int64_t timeoutMclksToMicroseconds(std::int64_t timeout_period_mclks,
                                        std::int64_t vcsel_period_pclks);
std::int64_t timeoutMicrosecondsToMclks(std::int64_t timeout_period_us,
                                        std::int64_t vcsel_period_pclks);

// Register 0x01: tcc bit 4, dss bit 3, msrc bit 2, pre-range bit 6, final range bit 7.
LumoSequenceStepEnables decodeSequenceStepEnables(std::uint8_t sequenceConfig);
// The final-range count excludes the pre-range count when the pre-range step is enabled.
LumoSequenceStepTimeouts decodeSequenceStepTimeouts(const LumoSequenceStepEnables& enables,
                                                    const LumoTimeoutRegisters& registers);

// Microseconds one measurement takes with these steps.
std::int64_t measurementTimingBudget(const LumoSequenceStepEnables& enables,
                                     const LumoSequenceStepTimeouts& timeouts);
// The final-range timeout (MCLKs, pre-range included when enabled) that makes a
// measurement last `budget_us`, or nothing when the other steps alone exceed it. Only
// meaningful with the final-range step enabled.
std::optional<std::int64_t> finalRangeTimeoutForBudget(std::int64_t budget_us,
                                                       const LumoSequenceStepEnables& enables,
                                                       const LumoSequenceStepTimeouts& timeouts);

}  // namespace nuv
