/*
 * Pins the exact wording of hexadecimal numbers, booleans and real numbers in trace text, where a
 * changed digit or letter case would alter the trace.
 */
#include <gtest/gtest.h>

#include <string>

#include "sensors/TraceText.h"

namespace nuv {
namespace {

TEST(TraceText, HexIsLowercaseWithoutLeadingZeros) {
  EXPECT_EQ(hexText(0), "0x0");
  EXPECT_EQ(hexText(0x0F), "0xf");
  EXPECT_EQ(hexText(0xEE), "0xee");
  EXPECT_EQ(hexText(0x100), "0x100");
}

TEST(TraceText, Booleans) {
  EXPECT_EQ(boolText(true), "True");
  EXPECT_EQ(boolText(false), "False");
}

struct RealCase {
  double value;
  std::string text;
};

class RealText : public testing::TestWithParam<RealCase> {};

TEST_P(RealText, TwelveSignificantDigitsAndAFraction) {
  EXPECT_EQ(realText(GetParam().value), GetParam().text);
}

// Whole numbers keep a ".0" so that they still read as reals, but the exponent forms get none. One
// third shows the cut at twelve significant digits.
INSTANTIATE_TEST_SUITE_P(Values, RealText,
                         testing::Values(RealCase{0.25, "0.25"}, RealCase{60.0, "60.0"},
                                         RealCase{0.0, "0.0"}, RealCase{-1.0, "-1.0"},
                                         RealCase{51.99, "51.99"},
                                         RealCase{1.0 / 3, "0.333333333333"},
                                         RealCase{1e-5, "1e-05"}, RealCase{1e20, "1e+20"}));

}  // namespace
}  // namespace nuv
