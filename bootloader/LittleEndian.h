#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace nuv::boot {

// Appends `value` to `out` in `width` bytes, least significant byte first.
inline void appendLittleEndian(std::vector<std::uint8_t>& out, std::uint32_t value,
                               std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) {
    out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  }
}

// Takes little-endian fields off the front of a payload, in order. Every read of a field
// that would run past the end yields nothing and leaves the reader failed.
class LittleEndianReader {
 public:
  explicit LittleEndianReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::optional<std::uint32_t> field(std::size_t width) {
    if (failed_ || bytes_.size() < width) {
      failed_ = true;
      return std::nullopt;
    }
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < width; ++i) {
      value |= static_cast<std::uint32_t>(bytes_[i]) << (8 * i);
    }
    bytes_ = bytes_.subspan(width);
    return value;
  }

  // Whatever the fields before it left over.
  [[nodiscard]] std::span<const std::uint8_t> rest() const { return bytes_; }
  // True when no read failed and nothing is left over.
  [[nodiscard]] bool consumedExactly() const { return !failed_ && bytes_.empty(); }

 private:
  std::span<const std::uint8_t> bytes_;
  bool failed_ = false;
};

}  // namespace nuv::boot
