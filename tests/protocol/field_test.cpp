/*
 * Pins how one protocol field turns a number into bytes and back, and how it acts in expressions.
 * A field gets its width in bytes when it is built and its value by assignment, hex text, decode
 * or setBytes; wireForm then encodes that value at the full width. Assignment keeps the sign while
 * decode reads raw bytes as unsigned, so a negative number does not come back as it was set.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "protocol/NUVBytes.h"

namespace nuv {
namespace {

using Bytes = std::vector<std::uint8_t>;

// In two bytes -1000 is 65536 - 1000 = 64536 = 0xFC18, sent low byte first as 18 FC. The sign also
// extends past eight bytes: -2 in ten bytes is FE followed by nine FF.
TEST(Field, WireFormIsExactWidthLittleEndianTwosComplement) {
  struct Case {
    std::size_t width;
    std::int64_t value;
    Bytes wire;
  };
  const Case cases[] = {
      {1, 255, {0xFF}},
      {2, -1, {0xFF, 0xFF}},
      {4, 1, {0x01, 0x00, 0x00, 0x00}},
      {2, -1000, {0x18, 0xFC}},
      {2, 266, {0x0A, 0x01}},
      {1, 0x1234, {0x34}},  // only the low byte goes out
      {10, -2, {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
  };
  for (const auto& c : cases) {
    NUVBytes field(c.width);
    field = c.value;
    EXPECT_EQ(field.wireForm(), c.wire) << "width " << c.width << " value " << c.value;
  }
}

TEST(Field, KeepsIntegersAndRealsAsSetAndTruncatesRealsOnlyWhenEncoding) {
  NUVBytes power(2);
  power = -1000;
  EXPECT_EQ(power.toInt(), -1000);
  EXPECT_TRUE(power < 0);

  NUVBytes coefficient(4);
  coefficient = 1.9999 * 65536.0;
  EXPECT_DOUBLE_EQ(coefficient.toDouble(), 1.9999 * 65536.0);
  EXPECT_EQ(coefficient.toInt(), 131065);  // 131065.4464 toward zero
  EXPECT_EQ(coefficient.wireForm(), (Bytes{0xF9, 0xFF, 0x01, 0x00}));

  coefficient = -2.7;
  EXPECT_EQ(coefficient.wireForm(), (Bytes{0xFE, 0xFF, 0xFF, 0xFF}));  // -2
}

TEST(Field, HexadecimalTextSetsTheValueAndBadTextKeepsIt) {
  NUVBytes field(2);
  field = "1F";
  EXPECT_EQ(field, 31);
  field = "aB";
  EXPECT_EQ(field, 0xAB);
  EXPECT_THROW(field = "xyz", std::invalid_argument);
  EXPECT_THROW(field = "", std::invalid_argument);
  EXPECT_EQ(field, 0xAB);
}

TEST(Field, HexStringIsUppercaseMostSignificantFirstZeroFilled) {
  NUVBytes field(2);
  field = 266;
  EXPECT_EQ(field.getHexString(), "010A");
  NUVBytes wide(4);
  wide = -1;
  EXPECT_EQ(wide.getHexString(), "FFFFFFFF");
}

TEST(Field, JoiningWithTextGivesTheWireFormInHex) {
  NUVBytes field(2);
  field = 266;
  // Joining uses wire order, so 266 (0x010A) reads 0A01 here but 010A from getHexString; the two
  // are not interchangeable.
  EXPECT_EQ(field + "", "0A01");
  EXPECT_EQ("v=" + field, "v=0A01");
}

TEST(Field, StandsForItsValueInArithmeticAndComparisons) {
  NUVBytes field(2);
  field = 100;
  EXPECT_EQ(field + 5, 105);
  EXPECT_EQ(5 + field, 105);
  EXPECT_EQ(field - 1, 99);
  EXPECT_EQ(1000 - field, 900);
  EXPECT_DOUBLE_EQ(field + 0.5, 100.5);
  EXPECT_TRUE(field > 99 && field >= 100 && field <= 100 && field < 101 && field != 7);
  EXPECT_EQ(field.toString(), "100");

  NUVBytes other(1);
  other = field;  // copies the value, keeps the width
  EXPECT_EQ(other, 100);
  EXPECT_EQ(other.numBytes(), 1u);
}

TEST(Field, ArithmeticWithUnsignedAndWideValuesIsExact) {
  NUVBytes ten(2);
  ten = 10;
  EXPECT_TRUE(ten - 1u == 9);
  EXPECT_TRUE(20u - ten == 10);
  EXPECT_TRUE(ten + 1u == 11);
  // Plain 64-bit unsigned arithmetic would wrap 10 - 11 to 2^64 - 1, so the result has to be
  // computed in a wider signed type.
  EXPECT_TRUE(ten - std::uint64_t{11} == -1);

  // Sixteen significant bytes: 0x0F0E...01, below 2^127.
  Bytes sixteen;
  for (std::uint8_t b = 1; b <= 16; ++b) sixteen.push_back(b);
  NUVBytes wide(121);
  wide.decode(sixteen);
  EXPECT_TRUE(wide > 0 && wide != 5 && wide > INT64_MAX);
  // The top byte is 0x10, which leaves bit 127 clear, so the cast to the signed type keeps the
  // value.
  const Int128 value = static_cast<Int128>(wide.toUnsigned());
  EXPECT_TRUE(wide - 1 == value - 1);
  EXPECT_TRUE(1 + wide == value + 1);

  // Seventeen bytes and more compare above every integer.
  sixteen.push_back(0x80);
  wide.decode(sixteen);
  EXPECT_TRUE(wide > INT64_MAX && wide >= 0 && wide != 0);
  EXPECT_FALSE(wide < 0 || wide == 7);
  EXPECT_THROW((void)(wide + 1), std::overflow_error);
}

TEST(Field, DecodesUnsignedAndShortInputFillsTheLowBytes) {
  NUVBytes twoBytes(2);
  twoBytes.decode(Bytes{0xFE, 0xFF});
  // These are the bytes that -2 encodes to; decode does not restore the sign, so a caller
  // expecting a signed value must convert it.
  EXPECT_EQ(twoBytes, 65534);

  NUVBytes data(121);
  data.decode(Bytes{0x0A, 0x0B, 0x0C});
  EXPECT_EQ(data, 0x0C0B0A);
  EXPECT_EQ(data.wireForm().size(), 121u);
  EXPECT_EQ(data.byteAt(2), 0x0C);
  EXPECT_EQ(data.byteAt(3), 0x00);
}

TEST(Field, WideValuesStayExactBeyondSixtyFourBits) {
  // 14 bytes 01..0E as one unsigned number: more than 64 bits.
  Bytes fourteen;
  for (std::uint8_t b = 1; b <= 14; ++b) fourteen.push_back(b);
  NUVBytes data(121);
  data.decode(fourteen);
  const UInt128 value = data.toUnsigned();
  for (std::size_t k = 0; k < 14; ++k) {
    EXPECT_EQ(static_cast<std::uint8_t>(value >> (8 * k)), k + 1);
  }
  // The highest byte is 0x0E, so the number takes 13 * 8 + 4 = 108 bits: too many for toInt, few
  // enough for toUnsigned.
  EXPECT_THROW((void)data.toInt(), std::overflow_error);
  EXPECT_EQ(data.toString(), "284987427729500958188778798907905");

  // A 40-byte text field holds every byte, far past 128 bits.
  NUVBytes text(40);
  const Bytes version(40, 'v');
  text.setBytes(version);
  EXPECT_EQ(text.wireForm(), version);
  // The bytes stay readable through wireForm even when they are too many to be read as a number.
  EXPECT_THROW((void)text.toUnsigned(), std::overflow_error);
}

TEST(Field, LaterFieldsHaveLargerCreationNumbers) {
  NUVBytes first(1);
  NUVBytes second(1);
  EXPECT_LT(first.memberOrder(), second.memberOrder());
  EXPECT_GT(NUVBytes::creationCounter(), second.memberOrder());
}

}  // namespace
}  // namespace nuv
