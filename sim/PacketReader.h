#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "protocol/PacketFramer.h"

namespace nuv::sim {

// Turns the bytes a client writes into whole packets and checks their checksums.
// After a packet with a wrong checksum the search resumes one byte after its start, so
// a good packet hidden inside a broken frame is still found.
class PacketReader {
 public:
  struct Frame {
    std::vector<std::uint8_t> bytes;  // frame bytes to checksum
    bool checksumOk;
  };

  PacketReader();

  // Every frame that the bytes complete, in order.
  std::vector<Frame> feed(std::span<const std::uint8_t> bytes);

 private:
  PacketFramer framer_;
};

}  // namespace nuv::sim
