#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace nuv::boot {

// One boot-loader packet. On the wire:
//
//   offset  size  field
//   0       1     start byte kStartByte
//   1       1     sequence number (an answer repeats its request's)
//   2       1     code (a Command, or an Answer)
//   3       2     payload length N, little-endian, at most kMaxPayload
//   5       N     payload
//   5+N     4     CRC-32 of bytes 1 to 4+N (sequence to end of payload), little-endian
struct Frame {
  std::uint8_t sequence = 0;
  std::uint8_t code = 0;
  std::vector<std::uint8_t> payload;

  friend bool operator==(const Frame&, const Frame&) = default;
};

inline constexpr std::uint8_t kStartByte = 0xA5;
inline constexpr std::size_t kHeaderSize = 5;
inline constexpr std::size_t kTrailerSize = 4;
// Most image bytes one Data request carries; a boot loader may take fewer (Info says).
inline constexpr std::size_t kMaxDataPerPacket = 1024;
// A Data request's offset field and its bytes.
inline constexpr std::size_t kMaxPayload = 4 + kMaxDataPerPacket;

// The frame's bytes on the wire. Throws std::invalid_argument for a payload over kMaxPayload.
[[nodiscard]] std::vector<std::uint8_t> encodeFrame(const Frame& frame);

}  // namespace nuv::boot
