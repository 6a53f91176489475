/*
 * The catalogue is expanded into a map from type number to name, factory and expected answer, and
 * the lookups, the decoder and the length limits all read that map. Decoding takes the type from
 * the raw header, makes an empty packet through the row's factory and lets that packet take in the
 * bytes.
 */
#include "protocol/Registry.h"

#include <algorithm>

#include "protocol/NUVmessages.h"

namespace nuv {
namespace {

template <class Message>
std::unique_ptr<NUVPacket> make() {
  return std::make_unique<Message>();
}

std::map<std::uint16_t, RegistryRow> buildRegistry() {
  std::map<std::uint16_t, RegistryRow> rows;
#define NUV_ANSWER_ACK(Name) static_cast<std::uint16_t>(MsgNum::ACK)
#define NUV_ANSWER_RSP(Name) static_cast<std::uint16_t>(RespNum::Name##_RSP)
#define NUV_ANSWER_NONE(Name) std::nullopt
// The answer column is pasted onto NUV_ANSWER_, so a message marked RSP gets its own response
// number, ACK the shared one and NONE no answer.
#define NUV_MSG(Name, number, answer, ...) \
  rows.emplace(Name::kType, RegistryRow{#Name, &make<Name>, NUV_ANSWER_##answer(Name)});
#define NUV_RSP(Command, ...)        \
  rows.emplace(Command##_RSP::kType, \
               RegistryRow{#Command "_RSP", &make<Command##_RSP>, std::nullopt});
#define NUV_RECORD(Name, ...)
#define F(name, width)
#include "protocol/catalogue.def"
#undef NUV_MSG
#undef NUV_RSP
#undef NUV_RECORD
#undef F
#undef NUV_ANSWER_ACK
#undef NUV_ANSWER_RSP
#undef NUV_ANSWER_NONE
  return rows;
}

std::size_t longestLength(bool answersOnly) {
  std::size_t longest = 0;
  for (const auto& [type, row] : printDict()) {
    // A row that expects a response is a command, not an answer.
    if (answersOnly && row.response) continue;
    // Measures a newly made packet, relying on its header length being set on construction.
    longest = std::max(longest, static_cast<std::size_t>(row.makePacket()->header.length.toInt()));
  }
  return longest;
}

}  // namespace

const std::map<std::uint16_t, RegistryRow>& printDict() {
  // Built on first use and never changed afterwards, so the row pointers findRow() returns stay
  // valid.
  static const auto rows = buildRegistry();
  return rows;
}

const RegistryRow* findRow(std::uint16_t packetType) {
  const auto& rows = printDict();
  const auto it = rows.find(packetType);
  return it == rows.end() ? nullptr : &it->second;
}

std::optional<std::uint16_t> findTypeByName(std::string_view name) {
  for (const auto& [type, row] : printDict()) {
    if (row.name == name) return type;
  }
  return std::nullopt;
}

std::unique_ptr<NUVPacket> decodePacket(std::span<const std::uint8_t> rawBytes) {
  // Also guards the reads of bytes 8 and 9 below.
  if (rawBytes.size() < kPacketOverhead) {
    throw DecodeError("packet of " + std::to_string(rawBytes.size()) +
                      " bytes is shorter than a header");
  }
  // Low byte first: 02 10 gives 0x1002.
  const auto type = static_cast<std::uint16_t>(rawBytes[8] | (rawBytes[9] << 8));
  const RegistryRow* row = findRow(type);
  if (row == nullptr) throw DecodeError("unknown packet type " + std::to_string(type));
  auto packet = row->makePacket();
  packet->assignRawBytes(rawBytes);
  return packet;
}

std::size_t longestAnswerLength() {
  static const std::size_t length = longestLength(true);
  return length;
}

std::size_t longestPacketLength() {
  static const std::size_t length = longestLength(false);
  return length;
}

}  // namespace nuv
