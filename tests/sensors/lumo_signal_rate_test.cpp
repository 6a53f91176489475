/*
 * Checks that a signal rate limit becomes a 16-bit register value at 128 steps per unit and back
 * again. Validity and encoding are separate answers: a limit outside the valid range still gets a
 * defined encoding, so the encoded value alone does not tell whether the limit was acceptable.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "sensors/LumoSignalRate.h"

namespace nuv {
namespace {

struct RateCase {
  double limit;
  bool valid;
  std::uint16_t encoded;
};

class SignalRateLimit : public testing::TestWithParam<RateCase> {};

TEST_P(SignalRateLimit, ValidityAndRegisterValue) {
  EXPECT_EQ(signalRateLimitIsValid(GetParam().limit), GetParam().valid);
  EXPECT_EQ(encodeSignalRateLimit(GetParam().limit), GetParam().encoded);
}

// Finite limits are multiplied by 128, so 60.0 gives 7680, which is 0x1E00. The valid range
// includes 0.0 and excludes 52.0.
INSTANTIATE_TEST_SUITE_P(
    Limits, SignalRateLimit,
    testing::Values(RateCase{0.25, true, 0x0020}, RateCase{0.0, true, 0x0000},
                    RateCase{51.99, true, 6654},  // 6654.72 truncated
                    RateCase{52.0, false, 6656}, RateCase{60.0, false, 0x1E00},
                    RateCase{-0.01, false, 0xFFFF},         // -1.28 truncates to -1
                    RateCase{-1.0, false, 0xFF80},          // two's complement
                    RateCase{512.0, false, 0x0000},         // 65536 keeps its low 16 bits
                    RateCase{std::nan(""), false, 0x0000},  // not a number
                    RateCase{std::numeric_limits<double>::infinity(), false, 0x0000}));

// Decoding is unsigned: 0xFFFF gives 65535 / 128, not a small negative limit.
TEST(SignalRateLimit, RegisterHoldsSevenFractionalBits) {
  EXPECT_DOUBLE_EQ(decodeSignalRateLimit(0x0020), 0.25);
  EXPECT_DOUBLE_EQ(decodeSignalRateLimit(0x1E00), 60.0);
  EXPECT_DOUBLE_EQ(decodeSignalRateLimit(0xFFFF), 511.9921875);
}

}  // namespace
}  // namespace nuv
