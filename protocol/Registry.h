#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string_view>

#include "protocol/NUVPacket.h"

namespace nuv {

// One row of the packet type registry.
struct RegistryRow {
  std::string_view name;                       // "Name": the message class's name
  std::unique_ptr<NUVPacket> (*makePacket)();  // "Packet": a fresh packet of the type
  std::optional<std::uint16_t> response;       // "Response": expected answer, if any
};

// Every packet type of the catalogue, keyed by its number.
const std::map<std::uint16_t, RegistryRow>& printDict();

// The row of a packet type, or nullptr.
const RegistryRow* findRow(std::uint16_t packetType);
// The type number of a message class by name, if there is one.
std::optional<std::uint16_t> findTypeByName(std::string_view name);

// A fresh packet decoded from the bytes of one whole received packet (checksum
// already verified). Throws DecodeError for an unknown type or a short payload.
std::unique_ptr<NUVPacket> decodePacket(std::span<const std::uint8_t> rawBytes);

// The longest packet of any answer type (no expected response of its own).
std::size_t longestAnswerLength();
// The longest packet of the catalogue.
std::size_t longestPacketLength();

}  // namespace nuv
