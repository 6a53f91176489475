/*
 * A five-state machine matches the two frame bytes, reads a two-byte length and then collects
 * until the packet has that many bytes. The length counts the whole packet, frame bytes included.
 * Each push() either moves the state on, completes a packet or drops a frame, and a completed or
 * dropped packet leaves the buffer empty for the next.
 */
#include "protocol/PacketFramer.h"

#include <utility>

#include "protocol/NUVPacket.h"

namespace nuv {

PacketFramer::PacketFramer(std::size_t maxLength) : maxLength_(maxLength) {}

void PacketFramer::reset() {
  state_ = State::WaitForFrameByte1;
  packet_.clear();
}

std::optional<std::vector<std::uint8_t>> PacketFramer::push(std::uint8_t byte) {
  dropped_.clear();
  switch (state_) {
    case State::WaitForFrameByte1:
      if (byte == kFrameBytes[0]) state_ = State::WaitForFrameByte2;
      break;
    case State::WaitForFrameByte2:
      // A repeated first frame byte keeps the frame open.
      if (byte == kFrameBytes[1]) {
        state_ = State::WaitForPacketLengthByte1;
      } else if (byte != kFrameBytes[0]) {
        state_ = State::WaitForFrameByte1;
      }
      break;
    case State::WaitForPacketLengthByte1:
      // The frame bytes were matched without being stored, so they are put back here.
      packet_.assign(kFrameBytes.begin(), kFrameBytes.end());
      packet_.push_back(byte);
      state_ = State::WaitForPacketLengthByte2;
      break;
    case State::WaitForPacketLengthByte2:
      packet_.push_back(byte);
      // Low byte first: 0B 01 gives 11 + 256 = 267.
      declaredLength_ = packet_[2] + 256u * byte;
      // The lower bound matters too: a length already passed would never equal the growing size
      // below.
      if (declaredLength_ > maxLength_ || declaredLength_ < kPacketOverhead) {
        ++droppedFrames_;
        dropped_ = std::exchange(packet_, {});
        // This byte may open the next frame.
        state_ = byte == kFrameBytes[0] ? State::WaitForFrameByte2 : State::WaitForFrameByte1;
      } else {
        state_ = State::WaitForPayloadBytes;
      }
      break;
    case State::WaitForPayloadBytes:
      packet_.push_back(byte);
      if (packet_.size() == declaredLength_) {
        state_ = State::WaitForFrameByte1;
        return std::exchange(packet_, {});
      }
      break;
  }
  return std::nullopt;
}

}  // namespace nuv
