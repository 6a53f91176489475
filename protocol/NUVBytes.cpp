/*
 * Stores a field's value in one of three forms and converts it to bytes, numbers or text on
 * demand. Integers and reals are kept as assigned, whatever the field's width; the width first
 * matters in wireForm(), which pads or cuts. Hexadecimal text, raw bytes and wide unsigned values
 * all pass through decode(), the one place that chooses between Int128 and Bytes. It picks Bytes
 * only from 2^127 up, and the comparisons and conversions rely on that.
 */
#include "protocol/NUVBytes.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "protocol/NUVPayload.h"
#include "protocol/NumberText.h"

namespace nuv {
namespace {

constexpr std::size_t kInt128Bytes = sizeof(Int128);

// Two's-complement bytes of an integer, sign-extended to the requested width.
NUVBytes::Bytes integerBytes(Int128 value, std::size_t width) {
  // Filling with the sign first covers bytes beyond the sixteenth, which the loop does not reach.
  // In 2 bytes, -2 gives FE FF, and 0x12345 loses its top digit and gives 45 23.
  NUVBytes::Bytes out(width, value < 0 ? 0xFF : 0x00);
  auto bits = static_cast<UInt128>(value);
  for (std::size_t k = 0; k < width && k < kInt128Bytes; ++k) {
    out[k] = static_cast<std::uint8_t>(bits >> (8 * k));
  }
  return out;
}

Int128 truncateReal(double value) {
  const double truncated = std::trunc(value);
  // NaN and infinity survive trunc(), and casting them or an oversized value to Int128 would be
  // undefined, so they are refused first. -2.7 passes and becomes -2.
  if (!std::isfinite(truncated) || std::fabs(truncated) >= 0x1p126) {
    throw std::overflow_error("real value does not fit a field");
  }
  return static_cast<Int128>(truncated);
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::atomic<std::uint64_t> NUVBytes::creationCounter_{0};

NUVBytes::NUVBytes(std::size_t numBytes)
    : numBytes_(numBytes), memberOrder_(creationCounter_.fetch_add(1)) {}

NUVBytes::NUVBytes(NUVPayload& record, std::string_view name, std::size_t numBytes)
    : NUVBytes(numBytes) {
  // The delegated constructor has already set width and creation number when the record receives
  // this field.
  record.addMember(name, *this);
}

NUVBytes::NUVBytes(const NUVBytes& other) : NUVBytes(other.numBytes_) { value_ = other.value_; }

NUVBytes& NUVBytes::operator=(const NUVBytes& other) {
  value_ = other.value_;
  return *this;
}

NUVBytes& NUVBytes::operator=(double value) {
  value_ = value;
  return *this;
}

NUVBytes& NUVBytes::operator=(std::string_view hexText) {
  if (hexText.starts_with("0x") || hexText.starts_with("0X")) hexText.remove_prefix(2);
  if (hexText.empty()) throw std::invalid_argument("empty hexadecimal text");
  // An odd digit count needs a half-filled top byte, hence the rounding up. "ABC" is read from its
  // end: C and B fill byte 0 as BC, A makes byte 1 0A.
  Bytes littleEndian((hexText.size() + 1) / 2, 0);
  for (std::size_t i = 0; i < hexText.size(); ++i) {
    const int digit = hexDigit(hexText[hexText.size() - 1 - i]);
    if (digit < 0) {
      throw std::invalid_argument("not a hexadecimal number: \"" + std::string(hexText) + "\"");
    }
    littleEndian[i / 2] |= static_cast<std::uint8_t>(digit << (4 * (i % 2)));
  }
  // Reached only once every digit has been accepted, so bad text leaves the old value in place.
  decode(littleEndian);
  return *this;
}

void NUVBytes::setBytes(std::span<const std::uint8_t> littleEndian) {
  if (littleEndian.size() > numBytes_) {
    throw std::length_error("field of " + std::to_string(numBytes_) + " bytes cannot hold " +
                            std::to_string(littleEndian.size()));
  }
  decode(littleEndian);
}

void NUVBytes::decode(std::span<const std::uint8_t> littleEndian) {
  const auto significant = std::find_if(littleEndian.rbegin(), littleEndian.rend(),
                                        [](std::uint8_t b) { return b != 0; });
  // Counts the bytes up to the highest non-zero one: 34 12 00 00 gives 2, and all zeros or no
  // bytes give 0, which decodes to 0.
  const auto used = static_cast<std::size_t>(littleEndian.rend() - significant);
  // Sixteen bytes fit only while the top bit is clear, as it would otherwise become the sign of
  // the Int128.
  const bool fitsInt128 =
      used < kInt128Bytes || (used == kInt128Bytes && littleEndian[kInt128Bytes - 1] < 0x80);
  if (fitsInt128) {
    UInt128 value = 0;
    for (std::size_t k = 0; k < used; ++k)
      value |= static_cast<UInt128>(littleEndian[k]) << (8 * k);
    value_ = static_cast<Int128>(value);
  } else {
    value_ = Bytes(littleEndian.begin(), littleEndian.begin() + static_cast<std::ptrdiff_t>(used));
  }
}

// Takes the detour over bytes because a value from 2^127 up would turn negative in an Int128.
void NUVBytes::setUnsigned(UInt128 value) {
  Bytes littleEndian(kInt128Bytes);
  for (std::size_t k = 0; k < kInt128Bytes; ++k)
    littleEndian[k] = static_cast<std::uint8_t>(value >> (8 * k));
  decode(littleEndian);
}

NUVBytes::Bytes NUVBytes::wireForm() const {
  if (const auto* bytes = std::get_if<Bytes>(&value_)) {
    Bytes out(numBytes_, 0);
    std::copy_n(bytes->begin(), std::min(bytes->size(), numBytes_), out.begin());
    return out;
  }
  if (const auto* real = std::get_if<double>(&value_))
    return integerBytes(truncateReal(*real), numBytes_);
  return integerBytes(std::get<Int128>(value_), numBytes_);
}

std::uint8_t NUVBytes::byteAt(std::size_t k) const {
  if (k >= numBytes_) return 0;
  // Encodes the whole field for one byte, so a loop over many bytes is cheaper on a single
  // wireForm(). It can throw for a real that is too large.
  return wireForm()[k];
}

std::string NUVBytes::getHexString() const {
  auto bytes = wireForm();
  std::reverse(bytes.begin(), bytes.end());
  return toHexText(bytes, "");
}

std::partial_ordering NUVBytes::compareWithInteger(Int128 number) const {
  // A NaN compares as unordered, so operator== is false for it.
  if (const auto* real = std::get_if<double>(&value_)) return *real <=> static_cast<double>(number);
  // Raw bytes hold only values of 2^127 and more: above every 128-bit integer.
  if (std::holds_alternative<Bytes>(value_)) return std::partial_ordering::greater;
  return std::get<Int128>(value_) <=> number;
}

Int128 NUVBytes::exactSum(Int128 a, Int128 b) {
  Int128 result = 0;
  // The builtin reports overflow instead of running into undefined signed arithmetic.
  if (__builtin_add_overflow(a, b, &result)) throw std::overflow_error("sum exceeds 128 bits");
  return result;
}

Int128 NUVBytes::exactDifference(Int128 a, Int128 b) {
  Int128 result = 0;
  if (__builtin_sub_overflow(a, b, &result)) {
    throw std::overflow_error("difference exceeds 128 bits");
  }
  return result;
}

Int128 NUVBytes::toInt128() const {
  if (const auto* real = std::get_if<double>(&value_)) return truncateReal(*real);
  if (std::holds_alternative<Bytes>(value_))
    throw std::overflow_error("field value exceeds 127 bits");
  return std::get<Int128>(value_);
}

std::int64_t NUVBytes::toInt() const {
  const Int128 value = toInt128();
  if (value > INT64_MAX || value < INT64_MIN)
    throw std::overflow_error("field value exceeds 64 bits");
  return static_cast<std::int64_t>(value);
}

// Reads the encoded field, not the stored value: -1 in a 2-byte field gives 65535 here but -1 from
// toInt().
UInt128 NUVBytes::toUnsigned() const {
  const Bytes bytes = wireForm();
  // The minimum keeps the start inside the vector for fields narrower than 16 bytes, whose range
  // to check is then empty.
  if (std::any_of(bytes.begin() + static_cast<std::ptrdiff_t>(std::min(bytes.size(), kInt128Bytes)),
                  bytes.end(), [](std::uint8_t b) { return b != 0; })) {
    throw std::overflow_error("field value exceeds 128 bits");
  }
  UInt128 value = 0;
  for (std::size_t k = 0; k < bytes.size() && k < kInt128Bytes; ++k) {
    value |= static_cast<UInt128>(bytes[k]) << (8 * k);
  }
  return value;
}

double NUVBytes::toDouble() const {
  if (const auto* real = std::get_if<double>(&value_)) return *real;
  if (const auto* bytes = std::get_if<Bytes>(&value_)) {
    double value = 0;
    // Goes from the most significant byte down, multiplying by 256 each time; large values are
    // rounded to double precision.
    for (auto it = bytes->rbegin(); it != bytes->rend(); ++it) value = value * 256 + *it;
    return value;
  }
  return static_cast<double>(std::get<Int128>(value_));
}

std::string NUVBytes::toString() const {
  if (const auto* real = std::get_if<double>(&value_)) return formatReal(*real);
  if (const auto* bytes = std::get_if<Bytes>(&value_)) return bigDecimal(*bytes);
  return toDecimal(std::get<Int128>(value_));
}

std::string operator+(const NUVBytes& field, std::string_view text) {
  // Uses wire order, unlike getHexString(): 0x1234 in a 2-byte field joins as "3412", while
  // getHexString() gives "1234".
  return toHexText(field.wireForm(), "") + std::string(text);
}

std::string operator+(std::string_view text, const NUVBytes& field) {
  return std::string(text) + toHexText(field.wireForm(), "");
}

}  // namespace nuv
