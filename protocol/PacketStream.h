#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <vector>

#include "protocol/PacketFramer.h"

namespace nuv {

// Finds packets in a byte stream and checks their checksums; knows nothing of types or
// transports. Whenever a frame turns out broken (a bad checksum, an impossible declared
// length, or cut off because the line went quiet) the search starts again at the byte
// after that frame's first, so a good packet behind a false frame start is still found.
// Both ends of the line use it: the exchange engine and the simulated hubs.
class PacketStream {
 public:
  struct Frame {
    std::vector<std::uint8_t> bytes;  // frame bytes to checksum
    bool checksumOk = false;
  };

  // Frames declaring more than maxLength bytes are dropped.
  explicit PacketStream(std::size_t maxLength);

  // The frames that these bytes complete, in order (bad checksums included).
  std::vector<Frame> feed(std::span<const std::uint8_t> bytes);
  // The line went quiet: a frame still being collected will never complete. Its bytes
  // are searched again; returns the frames found among them.
  std::vector<Frame> endOfBurst();
  // Forgets a partly collected frame.
  void reset();

  // True while a frame is partly collected.
  [[nodiscard]] bool inPacket() const { return framer_.inPacket(); }

 private:
  std::vector<Frame> drain();
  // Queues every byte of a broken frame but its first to be searched again.
  void searchAgain(const std::vector<std::uint8_t>& frame);

  PacketFramer framer_;
  std::deque<std::uint8_t> pending_;
};

}  // namespace nuv
