/*
 * Converts each request and answer between its struct and its wire bytes. Writing goes through
 * fields(), which lays out value and width pairs in the order given; parsing reads the same widths
 * in the same order with a LittleEndianReader. The two halves of a type must therefore change
 * together, or both ends stop understanding each other.
 */
#include "bootloader/Payloads.h"

#include <initializer_list>
#include <utility>

#include "bootloader/LittleEndian.h"

namespace nuv::boot {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds a payload from (value, width) pairs in wire order.
Bytes fields(std::initializer_list<std::pair<std::uint32_t, std::size_t>> values) {
  Bytes out;
  for (const auto& [value, width] : values) {
    appendLittleEndian(out, value, width);
  }
  return out;
}

}  // namespace

Bytes StartRequest::payload() const { return fields({{address, 4}, {size, 4}}); }

std::optional<StartRequest> StartRequest::parse(std::span<const std::uint8_t> payload) {
  LittleEndianReader in(payload);
  const auto address = in.field(4);
  const auto size = in.field(4);
  // One check covers all reads, because a failed reader stays failed. Seven bytes fail on size,
  // nine leave one over, and only eight pass, so the dereferences below always have values.
  if (!in.consumedExactly()) return std::nullopt;
  return StartRequest{*address, *size};
}

Bytes DataRequest::payload() const {
  // Only the offset is a field; the image bytes follow without a length, which the frame header
  // already implies.
  Bytes out = fields({{offset, 4}});
  out.insert(out.end(), bytes.begin(), bytes.end());
  return out;
}

std::optional<DataRequest> DataRequest::parse(std::span<const std::uint8_t> payload) {
  LittleEndianReader in(payload);
  const auto offset = in.field(4);
  // No consumedExactly() here, since whatever follows the offset is data; a four-byte payload
  // parses to an empty block.
  if (!offset) return std::nullopt;
  return DataRequest{*offset, {in.rest().begin(), in.rest().end()}};
}

Bytes VerifyRequest::payload() const { return fields({{crc, 4}}); }

std::optional<VerifyRequest> VerifyRequest::parse(std::span<const std::uint8_t> payload) {
  LittleEndianReader in(payload);
  const auto crc = in.field(4);
  if (!in.consumedExactly()) return std::nullopt;
  return VerifyRequest{*crc};
}

Bytes InfoAnswer::payload() const {
  // The widths add up to 11 bytes, the only length parse() accepts.
  return fields({{protocolVersion, 1},
                 {maxDataPerPacket, 2},
                 {applicationAddress, 4},
                 {applicationCapacity, 4}});
}

std::optional<InfoAnswer> InfoAnswer::parse(std::span<const std::uint8_t> payload) {
  LittleEndianReader in(payload);
  const auto version = in.field(1);
  const auto maxData = in.field(2);
  const auto address = in.field(4);
  const auto capacity = in.field(4);
  if (!in.consumedExactly()) return std::nullopt;
  // The casts lose nothing, as the reader took just one and two bytes for these values.
  return InfoAnswer{static_cast<std::uint8_t>(*version), static_cast<std::uint16_t>(*maxData),
                    *address, *capacity};
}

Bytes StatusAnswer::payload() const {
  return fields({{static_cast<std::uint32_t>(state), 1},
                 {received, 4},
                 {size, 4},
                 {static_cast<std::uint32_t>(lastError), 1}});
}

std::optional<StatusAnswer> StatusAnswer::parse(std::span<const std::uint8_t> payload) {
  LittleEndianReader in(payload);
  const auto state = in.field(1);
  const auto received = in.field(4);
  const auto size = in.field(4);
  const auto lastError = in.field(1);
  // The length test must come first: it proves state has a value before it is dereferenced. States
  // 0 to 3 pass, 4 is refused.
  if (!in.consumedExactly() || *state > static_cast<std::uint32_t>(TargetState::Verified)) {
    return std::nullopt;
  }
  // The error code is not range-checked, so a newer code still yields a status and describe()
  // calls it unknown.
  return StatusAnswer{static_cast<TargetState>(*state), *received, *size,
                      static_cast<ErrorCode>(*lastError)};
}

Bytes AckAnswer::payload() const { return fields({{command, 1}, {value, 4}}); }

std::optional<AckAnswer> AckAnswer::parse(std::span<const std::uint8_t> payload) {
  LittleEndianReader in(payload);
  const auto command = in.field(1);
  const auto value = in.field(4);
  if (!in.consumedExactly()) return std::nullopt;
  return AckAnswer{static_cast<std::uint8_t>(*command), *value};
}

Bytes NakAnswer::payload() const {
  return fields({{command, 1}, {static_cast<std::uint32_t>(error), 1}, {detail, 4}});
}

std::optional<NakAnswer> NakAnswer::parse(std::span<const std::uint8_t> payload) {
  LittleEndianReader in(payload);
  const auto command = in.field(1);
  const auto error = in.field(1);
  const auto detail = in.field(4);
  if (!in.consumedExactly()) return std::nullopt;
  // As in StatusAnswer, an unfamiliar error code is kept rather than rejected, so the refusal
  // itself is not lost.
  return NakAnswer{static_cast<std::uint8_t>(*command), static_cast<ErrorCode>(*error), *detail};
}

}  // namespace nuv::boot
