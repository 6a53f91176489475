/*
 * Numbers and bytes become text here, without locale or stream state. The integer conversions
 * collect digits from the least significant end and reverse them at the end, so each has to treat
 * zero separately from the digit loop's stop condition.
 */
#include "protocol/NumberText.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <vector>

namespace nuv {

std::string toDecimal(UInt128 value) {
  std::string digits;
  // The body runs before the test, so zero still yields one digit.
  do {
    digits.push_back(static_cast<char>('0' + static_cast<int>(value % 10)));
    value /= 10;
  } while (value != 0);
  std::reverse(digits.begin(), digits.end());
  return digits;
}

std::string toDecimal(Int128 value) {
  if (value >= 0) return toDecimal(static_cast<UInt128>(value));
  // Negating in unsigned arithmetic also covers the lowest Int128, whose magnitude has no signed
  // counterpart.
  return "-" + toDecimal(static_cast<UInt128>(0) - static_cast<UInt128>(value));
}

std::string bigDecimal(std::span<const std::uint8_t> littleEndian) {
  // Repeated division by 10 of the number held most significant byte first.
  std::vector<std::uint8_t> number(littleEndian.rbegin(), littleEndian.rend());
  std::string digits;
  while (std::any_of(number.begin(), number.end(), [](std::uint8_t b) { return b != 0; })) {
    unsigned remainder = 0;
    // One pass divides the whole number by 10 and leaves its last digit in remainder. For 2C 01
    // (300), the bytes 01 2C become 00 1E (30) with remainder 0; the next passes give 0 and 3.
    for (auto& byte : number) {
      const unsigned current = remainder * 256 + byte;
      byte = static_cast<std::uint8_t>(current / 10);
      remainder = current % 10;
    }
    digits.push_back(static_cast<char>('0' + remainder));
  }
  if (digits.empty()) return "0";
  std::reverse(digits.begin(), digits.end());
  return digits;
}

std::string formatReal(double value) {
  std::array<char, 64> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return std::string(buffer.data(), result.ptr);
}

std::string toHexText(std::span<const std::uint8_t> bytes, std::string_view separator) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(bytes.size() * (2 + separator.size()));
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i != 0) text += separator;
    text.push_back(kDigits[bytes[i] >> 4]);
    text.push_back(kDigits[bytes[i] & 0x0F]);
  }
  return text;
}

}  // namespace nuv
