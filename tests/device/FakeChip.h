#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "tests/support/FakeHub.h"

namespace nuv::test {

// A chip of byte registers behind a FakeHub. The first byte of a write transaction
// moves the register index (through indexOf, for chips with command bytes); further
// bytes are stored from the index on. A read takes bytes from the index on, and the
// next read-status query returns them.
class FakeChip {
 public:
  using IndexOf = std::function<std::uint8_t(std::uint8_t firstByte)>;

  explicit FakeChip(
      FakeHub& hub, IndexOf indexOf = [](std::uint8_t b) { return b; });

  std::array<std::uint8_t, 256> registers{};

 private:
  void handle(NUVPacket& answer, const NUVPacket& command);

  IndexOf indexOf_;
  std::uint8_t index_ = 0;
  std::vector<std::uint8_t> lastRead_;
};

}  // namespace nuv::test
