#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "protocol/NUVBytes.h"
#include "protocol/NUVPayload.h"

namespace nuv {

inline constexpr std::size_t PAYLOAD_MAX_SIZE = 128;
inline constexpr std::array<std::uint8_t, 2> kFrameBytes{0x51, 0x46};  // "QF"
// Frame bytes, header and checksum: the length of a packet with an empty payload.
inline constexpr std::size_t kPacketOverhead = 11;

// A received packet that cannot be decoded: unknown type, or a payload that ends
// before one of its record's fields begins.
class DecodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The eight-byte header, fields in wire order.
struct NUVHeader {
  explicit NUVHeader(std::uint16_t packetTypeNumber);

  NUVBytes length{2};
  NUVBytes destination{1};
  NUVBytes source{1};
  NUVBytes msgNum{1};
  NUVBytes refNum{1};
  NUVBytes packetType{2};

  static constexpr std::size_t kLength = 8;
};

// One message: frame, header, payload record, checksum.
class NUVPacket {
 public:
  NUVPacket(NUVHeader header, std::unique_ptr<NUVPayload> payload);
  NUVPacket(const NUVPacket&) = delete;
  NUVPacket& operator=(const NUVPacket&) = delete;
  virtual ~NUVPacket() = default;

  NUVHeader header;
  std::uint8_t chkSum = 0;

  [[nodiscard]] NUVPayload& payloadRecord() { return *payload_; }
  [[nodiscard]] const NUVPayload& payloadRecord() const { return *payload_; }
  [[nodiscard]] std::uint16_t type() const;
  // The registry name of this packet's type ("KeepAlive").
  [[nodiscard]] std::string_view name() const;

  // Sets `length` from the header, payload and frame sizes.
  void calcLength();
  // Encodes the packet and stores its checksum in chkSum.
  [[nodiscard]] std::vector<std::uint8_t> getPacketData();
  // Decodes a whole received packet (frame to checksum) into header and payload.
  void assignRawBytes(std::span<const std::uint8_t> rawBytes);

 private:
  std::unique_ptr<NUVPayload> payload_;
};

// A message class of the catalogue: a packet whose payload record is typed.
template <class Payload>
class NUVMessage : public NUVPacket {
 public:
  explicit NUVMessage(std::uint16_t packetTypeNumber)
      : NUVPacket(NUVHeader(packetTypeNumber), std::make_unique<Payload>()),
        payload(static_cast<Payload&>(payloadRecord())) {}

  Payload& payload;
};

// Sum of all bytes modulo 256.
std::uint8_t checksum(std::span<const std::uint8_t> bytes);

}  // namespace nuv
