/*
 * Cuts a byte stream into packets and marks each with whether its checksum holds; the framer
 * outlives a call, so a packet may arrive in pieces.
 */
#include "sim/PacketReader.h"

#include <deque>

#include "protocol/NUVPacket.h"
#include "protocol/Registry.h"

namespace nuv::sim {

PacketReader::PacketReader() : framer_(longestPacketLength()) {}

std::vector<PacketReader::Frame> PacketReader::feed(std::span<const std::uint8_t> bytes) {
  std::vector<Frame> frames;
  std::deque<std::uint8_t> pending(bytes.begin(), bytes.end());
  while (!pending.empty()) {
    const std::uint8_t byte = pending.front();
    pending.pop_front();
    auto packet = framer_.push(byte);
    if (!packet) continue;
    const auto body = std::span<const std::uint8_t>(*packet).first(packet->size() - 1);
    const bool ok = checksum(body) == packet->back();
    // A real packet may begin inside a damaged one, so all but its first byte are scanned again.
    // Dropping that byte makes the loop end.
    if (!ok) pending.insert(pending.begin(), packet->begin() + 1, packet->end());
    frames.push_back({std::move(*packet), ok});
  }
  return frames;
}

}  // namespace nuv::sim
