#pragma once

#include <atomic>
#include <compare>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "protocol/WideInt.h"

namespace nuv {

class NUVPayload;

// One fixed-width field of a packet header or payload record.
//
// The value is kept as the caller set it: an integer unchanged (negative values
// included), a real number untouched until encoding truncates it toward zero, or raw
// bytes for values wider than 128 bits. The wire form is always exactly numBytes()
// bytes, least significant first, negative values in two's complement. Values decoded
// from the wire are unsigned.
class NUVBytes {
 public:
  using Bytes = std::vector<std::uint8_t>;

  explicit NUVBytes(std::size_t numBytes);
  // A named field of a payload record; registers itself with the record.
  NUVBytes(NUVPayload& record, std::string_view name, std::size_t numBytes);
  // A new field (next creation number) with the same width and value.
  NUVBytes(const NUVBytes& other);
  // Assignment copies the value only; width, creation number and record stay.
  NUVBytes& operator=(const NUVBytes& other);

  template <std::integral T>
  NUVBytes& operator=(T value) {
    if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(Int128)) {
      setUnsigned(static_cast<UInt128>(value));
    } else {
      value_ = static_cast<Int128>(value);
    }
    return *this;
  }
  NUVBytes& operator=(double value);
  // Hexadecimal text, most significant digit first, either case, optional "0x".
  // Throws std::invalid_argument for anything else and keeps the old value.
  NUVBytes& operator=(std::string_view hexText);
  // Raw bytes, least significant first (text fields, decoded data); at most numBytes().
  void setBytes(std::span<const std::uint8_t> littleEndian);
  // Sets the value from a decoded wire form: the unsigned number of the given bytes.
  void decode(std::span<const std::uint8_t> littleEndian);

  [[nodiscard]] std::size_t numBytes() const { return numBytes_; }
  [[nodiscard]] std::uint64_t memberOrder() const { return memberOrder_; }
  [[nodiscard]] static std::uint64_t creationCounter() { return creationCounter_.load(); }

  // Exactly numBytes() bytes, least significant first.
  [[nodiscard]] Bytes wireForm() const;
  // Byte k of the wire form, 0 beyond the field's width.
  [[nodiscard]] std::uint8_t byteAt(std::size_t k) const;
  // Uppercase hexadecimal of the value, 2 * numBytes() digits, most significant first.
  [[nodiscard]] std::string getHexString() const;

  // The value as a number. Reals are truncated toward zero by toInt/toInt128.
  // Throws std::overflow_error when the value does not fit the requested type.
  [[nodiscard]] std::int64_t toInt() const;
  [[nodiscard]] Int128 toInt128() const;
  // The unsigned number of the wire form (what a hub would see); at most 128 bits.
  [[nodiscard]] UInt128 toUnsigned() const;
  [[nodiscard]] double toDouble() const;
  [[nodiscard]] bool isReal() const { return std::holds_alternative<double>(value_); }
  // The value in decimal.
  [[nodiscard]] std::string toString() const;

  explicit operator std::int64_t() const { return toInt(); }
  explicit operator double() const { return toDouble(); }

  // A field stands for its value in comparisons and arithmetic with plain numbers.
  // Comparisons are exact at any width. Integer arithmetic gives a 128-bit integer and
  // throws std::overflow_error only when the exact result does not fit one.
  template <typename T>
  requires std::is_arithmetic_v<T>
  friend std::partial_ordering operator<=>(const NUVBytes& field, T number) {
    if constexpr (std::is_floating_point_v<T>) {
      return field.toDouble() <=> static_cast<double>(number);
    } else {
      return field.compareWithInteger(static_cast<Int128>(number));
    }
  }
  template <typename T>
  requires std::is_arithmetic_v<T>
  friend bool operator==(const NUVBytes& field, T number) {
    return (field <=> number) == std::partial_ordering::equivalent;
  }

  template <typename T>
  requires std::is_arithmetic_v<T>
  friend auto operator+(const NUVBytes& field, T number) {
    if constexpr (std::is_floating_point_v<T>) {
      return field.toDouble() + number;
    } else {
      return exactSum(field.toInt128(), static_cast<Int128>(number));
    }
  }
  template <typename T>
  requires std::is_arithmetic_v<T>
  friend auto operator+(T number, const NUVBytes& field) { return field + number; }
  template <typename T>
  requires std::is_arithmetic_v<T>
  friend auto operator-(const NUVBytes& field, T number) {
    if constexpr (std::is_floating_point_v<T>) {
      return field.toDouble() - number;
    } else {
      return exactDifference(field.toInt128(), static_cast<Int128>(number));
    }
  }
  template <typename T>
  requires std::is_arithmetic_v<T>
  friend auto operator-(T number, const NUVBytes& field) {
    if constexpr (std::is_floating_point_v<T>) {
      return number - field.toDouble();
    } else {
      return exactDifference(static_cast<Int128>(number), field.toInt128());
    }
  }

  // Joining a field with text gives the hexadecimal of its wire form (two uppercase
  // digits per byte, in wire order) joined with the text.
  friend std::string operator+(const NUVBytes& field, std::string_view text);
  friend std::string operator+(std::string_view text, const NUVBytes& field);

 private:
  void setUnsigned(UInt128 value);
  [[nodiscard]] std::partial_ordering compareWithInteger(Int128 number) const;
  // a + b and a - b; throw std::overflow_error when the result needs more than 128 bits.
  static Int128 exactSum(Int128 a, Int128 b);
  static Int128 exactDifference(Int128 a, Int128 b);

  std::size_t numBytes_;
  std::uint64_t memberOrder_;
  std::variant<Int128, double, Bytes> value_{Int128{0}};

  static std::atomic<std::uint64_t> creationCounter_;
};

}  // namespace nuv
