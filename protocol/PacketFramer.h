#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace nuv {

// Finds packets in a byte stream, one byte at a time. Knows nothing of checksums,
// types or transports: it only frames.
class PacketFramer {
 public:
  enum class State {
    WaitForFrameByte1,
    WaitForFrameByte2,
    WaitForPacketLengthByte1,
    WaitForPacketLengthByte2,
    WaitForPayloadBytes,
  };

  // Frames whose declared length exceeds maxLength, or is shorter than a header,
  // are dropped and the search starts again.
  explicit PacketFramer(std::size_t maxLength);

  // Feeds one byte; returns the whole packet (frame to checksum) when it completes.
  std::optional<std::vector<std::uint8_t>> push(std::uint8_t byte);
  // Drops a partly collected packet.
  void reset();

  [[nodiscard]] State state() const { return state_; }
  // True while a packet is partly collected.
  [[nodiscard]] bool inPacket() const { return state_ != State::WaitForFrameByte1; }
  // Number of frames dropped for an impossible declared length.
  [[nodiscard]] std::size_t droppedFrames() const { return droppedFrames_; }
  // The bytes of the packet being collected (frame bytes first); empty between packets.
  [[nodiscard]] const std::vector<std::uint8_t>& collected() const { return packet_; }
  // The bytes of the frame the last push() dropped for its declared length (frame bytes
  // and both length bytes); empty when that push dropped nothing.
  [[nodiscard]] const std::vector<std::uint8_t>& dropped() const { return dropped_; }

 private:
  std::size_t maxLength_;
  State state_ = State::WaitForFrameByte1;
  std::vector<std::uint8_t> packet_;
  std::vector<std::uint8_t> dropped_;
  std::size_t declaredLength_ = 0;
  std::size_t droppedFrames_ = 0;
};

}  // namespace nuv
