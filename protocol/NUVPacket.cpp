/*
 * Turns a packet into its byte stream and back. Encoding writes frame bytes, header fields and
 * payload, then appends a checksum over all of them; decoding picks the header from fixed offsets
 * and deals the remaining bytes out to the payload's members in order. Both directions depend on
 * the same field order.
 */
#include "protocol/NUVPacket.h"

#include <string>

#include "protocol/Registry.h"

namespace nuv {

NUVHeader::NUVHeader(std::uint16_t packetTypeNumber) { packetType = packetTypeNumber; }

NUVPacket::NUVPacket(NUVHeader header_, std::unique_ptr<NUVPayload> payload)
    : header(std::move(header_)), payload_(std::move(payload)) {
  calcLength();
}

std::uint16_t NUVPacket::type() const {
  return static_cast<std::uint16_t>(header.packetType.toInt());
}

std::string_view NUVPacket::name() const {
  const RegistryRow* row = findRow(type());
  return row != nullptr ? row->name : std::string_view("?");
}

void NUVPacket::calcLength() {
  // The length covers the whole packet: 8 header bytes, 2 frame bytes, 1 checksum byte and the
  // payload, so a 4-byte payload gives 15. getPacketData() sends the stored value, so call this
  // again if the payload's size changes.
  header.length = NUVHeader::kLength + payload_->wireLength() + kFrameBytes.size() + 1;
}

std::vector<std::uint8_t> NUVPacket::getPacketData() {
  std::vector<std::uint8_t> bytes(kFrameBytes.begin(), kFrameBytes.end());
  for (const NUVBytes* field : {&header.length, &header.destination, &header.source, &header.msgNum,
                                &header.refNum, &header.packetType}) {
    const auto fieldBytes = field->wireForm();
    bytes.insert(bytes.end(), fieldBytes.begin(), fieldBytes.end());
  }
  const auto payloadBytes = payload_->wireForm();
  bytes.insert(bytes.end(), payloadBytes.begin(), payloadBytes.end());
  chkSum = checksum(bytes);
  bytes.push_back(chkSum);
  return bytes;
}

void NUVPacket::assignRawBytes(std::span<const std::uint8_t> rawBytes) {
  if (rawBytes.size() < kPacketOverhead) {
    throw DecodeError("packet of " + std::to_string(rawBytes.size()) +
                      " bytes is shorter than a header");
  }
  header.length.decode(rawBytes.subspan(2, 2));
  header.destination.decode(rawBytes.subspan(4, 1));
  header.source.decode(rawBytes.subspan(5, 1));
  header.msgNum.decode(rawBytes.subspan(6, 1));
  header.refNum.decode(rawBytes.subspan(7, 1));
  header.packetType.decode(rawBytes.subspan(8, 2));

  // Leaves out the 10 leading bytes and the checksum: of 15 bytes, numbers 10 to 13 are payload.
  auto payloadBytes = rawBytes.subspan(10, rawBytes.size() - kPacketOverhead);
  for (const auto& member : payload_->members()) {
    // By now the header is already overwritten, so a throw leaves the packet partly decoded.
    if (payloadBytes.empty()) {
      throw DecodeError(std::string(name()) + " payload ends before field " +
                        std::string(member.name));
    }
    // The last field may be cut short; the bytes present become its low bytes and the rest counts
    // as zero.
    const std::size_t take = std::min(member.field->numBytes(), payloadBytes.size());
    member.field->decode(payloadBytes.first(take));
    payloadBytes = payloadBytes.subspan(take);
  }
  chkSum = rawBytes.back();
}

std::uint8_t checksum(std::span<const std::uint8_t> bytes) {
  unsigned sum = 0;
  for (const auto byte : bytes) sum += byte;
  return static_cast<std::uint8_t>(sum & 0xFF);
}

}  // namespace nuv
