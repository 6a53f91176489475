#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "bootloader/Codes.h"

namespace nuv::boot {

// The payload of every request and answer that has one, each field little-endian.
// payload() gives the bytes; parse() takes them back and yields nothing when the length
// is wrong or a field holds a value the protocol does not have.
// Ping, Status and Run requests have an empty payload.

inline constexpr std::uint8_t kProtocolVersion = 1;

// Start: u32 address, u32 size.
struct StartRequest {
  std::uint32_t address = 0;
  std::uint32_t size = 0;

  [[nodiscard]] std::vector<std::uint8_t> payload() const;
  static std::optional<StartRequest> parse(std::span<const std::uint8_t> payload);
};

// Data: u32 offset into the image, then 1 to the boot loader's maximum of image bytes.
struct DataRequest {
  std::uint32_t offset = 0;
  std::vector<std::uint8_t> bytes;

  [[nodiscard]] std::vector<std::uint8_t> payload() const;
  // Yields nothing without the offset; the byte count is the boot loader's to judge.
  static std::optional<DataRequest> parse(std::span<const std::uint8_t> payload);
};

// Verify: u32 CRC-32 of the whole image as the flasher computed it.
struct VerifyRequest {
  std::uint32_t crc = 0;

  [[nodiscard]] std::vector<std::uint8_t> payload() const;
  static std::optional<VerifyRequest> parse(std::span<const std::uint8_t> payload);
};

// Info (answers Ping): u8 protocol version, u16 most data bytes per packet,
// u32 application address, u32 application area size in bytes.
struct InfoAnswer {
  std::uint8_t protocolVersion = kProtocolVersion;
  std::uint16_t maxDataPerPacket = 0;
  std::uint32_t applicationAddress = 0;
  std::uint32_t applicationCapacity = 0;

  [[nodiscard]] std::vector<std::uint8_t> payload() const;
  static std::optional<InfoAnswer> parse(std::span<const std::uint8_t> payload);
};

// Status (answers Status): u8 state, u32 bytes received, u32 image size, u8 last error.
struct StatusAnswer {
  TargetState state = TargetState::Idle;
  std::uint32_t received = 0;
  std::uint32_t size = 0;
  ErrorCode lastError = ErrorCode::None;

  [[nodiscard]] std::vector<std::uint8_t> payload() const;
  static std::optional<StatusAnswer> parse(std::span<const std::uint8_t> payload);
};

// Ack: u8 code of the request it accepts, u32 value (what the value means depends on the
// request: the image size after Start, the bytes received after Data, the CRC-32 after
// Verify, 0 otherwise).
struct AckAnswer {
  std::uint8_t command = 0;
  std::uint32_t value = 0;

  [[nodiscard]] std::vector<std::uint8_t> payload() const;
  static std::optional<AckAnswer> parse(std::span<const std::uint8_t> payload);
};

// Nak: u8 code of the request it refuses, u8 error code, u32 detail (what it means
// depends on the error; 0 where there is nothing to add).
struct NakAnswer {
  std::uint8_t command = 0;
  ErrorCode error = ErrorCode::None;
  std::uint32_t detail = 0;

  [[nodiscard]] std::vector<std::uint8_t> payload() const;
  static std::optional<NakAnswer> parse(std::span<const std::uint8_t> payload);
};

}  // namespace nuv::boot
