/*
 * All input goes through one queue, pending_, which drain() feeds to the framer byte by byte. A
 * broken frame goes back to the front of that queue without its first byte, ahead of bytes not yet
 * read, so stream order is kept.
 */
#include "protocol/PacketStream.h"

#include "protocol/NUVPacket.h"

namespace nuv {

PacketStream::PacketStream(std::size_t maxLength) : framer_(maxLength) {}

std::vector<PacketStream::Frame> PacketStream::feed(std::span<const std::uint8_t> bytes) {
  pending_.insert(pending_.end(), bytes.begin(), bytes.end());
  return drain();
}

std::vector<PacketStream::Frame> PacketStream::endOfBurst() {
  std::vector<Frame> frames;
  // Each round searches a shorter tail, so this ends.
  while (framer_.inPacket()) {
    // Copied first, because reset() clears the framer's buffer.
    const auto cutOff = framer_.collected();
    framer_.reset();
    if (!cutOff.empty()) searchAgain(cutOff);
    for (auto& frame : drain()) frames.push_back(std::move(frame));
  }
  return frames;
}

void PacketStream::reset() {
  framer_.reset();
  pending_.clear();
}

std::vector<PacketStream::Frame> PacketStream::drain() {
  std::vector<Frame> frames;
  while (!pending_.empty()) {
    const std::uint8_t byte = pending_.front();
    pending_.pop_front();
    auto packet = framer_.push(byte);
    if (!framer_.dropped().empty()) {
      const auto dropped = framer_.dropped();
      // The framer may have taken the last length byte as a new frame start; that byte is queued
      // again, so it must not count twice.
      framer_.reset();
      searchAgain(dropped);
      continue;
    }
    if (!packet) continue;
    const auto body = std::span<const std::uint8_t>(*packet).first(packet->size() - 1);
    const bool ok = checksum(body) == packet->back();
    // Must come before the bytes are moved into the result.
    if (!ok) searchAgain(*packet);
    frames.push_back({std::move(*packet), ok});
  }
  return frames;
}

void PacketStream::searchAgain(const std::vector<std::uint8_t>& frame) {
  pending_.insert(pending_.begin(), frame.begin() + 1, frame.end());
}

}  // namespace nuv
