/*
 * Shortens an answer in two steps: shortenLastField lowers the header's length, then encodeAnswer
 * cuts the bytes to it and renews the checksum.
 */
#include "sim/AnswerEncoding.h"

namespace nuv::sim {

void shortenLastField(NUVPacket& packet, std::size_t keptBytes) {
  packet.calcLength();
  const auto& members = packet.payloadRecord().members();
  if (members.empty()) return;
  const auto full = static_cast<std::size_t>(packet.header.length.toInt());
  packet.header.length = full - members.back().field->numBytes() + keptBytes;
}

std::vector<std::uint8_t> encodeAnswer(NUVPacket& packet) {
  auto bytes = packet.getPacketData();
  const auto length = static_cast<std::size_t>(packet.header.length.toInt());
  if (length < bytes.size()) {
    // One byte is left for the new checksum: length 22 keeps 21 bytes, then appends it.
    bytes.resize(length - 1);
    packet.chkSum = checksum(bytes);
    bytes.push_back(packet.chkSum);
  }
  return bytes;
}

}  // namespace nuv::sim
