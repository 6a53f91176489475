/*
 * Drives the framer byte by byte and checks where it stands and which packets it hands back. The
 * framer looks for 0x51 0x46, reads a two-byte length, low byte first, and collects bytes until
 * that length is reached. A length it cannot accept sends it back to searching.
 */
#include <gtest/gtest.h>

#include <vector>

#include "protocol/NUVPacket.h"
#include "protocol/PacketFramer.h"

namespace nuv {
namespace {

using Bytes = std::vector<std::uint8_t>;
using State = PacketFramer::State;

// The length 0x000C counts all twelve bytes, frame start and checksum included. The first eleven
// add up to 0x125, and the last byte is the low byte of that sum, 0x25.
const Bytes kAck{0x51, 0x46, 0x0C, 0x00, 0x00, 0x02, 0x00, 0x00, 0x01, 0x7F, 0x00, 0x25};

std::vector<Bytes> feed(PacketFramer& framer, const Bytes& stream) {
  std::vector<Bytes> packets;
  for (const auto byte : stream) {
    if (auto packet = framer.push(byte)) packets.push_back(*packet);
  }
  return packets;
}

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

TEST(Framer, StateTransitions) {
  struct Case {
    const char* what;
    Bytes bytes;
    State after;
  };
  const Case cases[] = {
      {"noise is discarded", {0x00, 0x46, 0x99}, State::WaitForFrameByte1},
      {"first frame byte", {0x51}, State::WaitForFrameByte2},
      {"repeated first frame byte keeps the frame open",
       {0x51, 0x51, 0x46},
       State::WaitForPacketLengthByte1},
      {"broken frame start", {0x51, 0x00, 0x46}, State::WaitForFrameByte1},
      {"low length byte", {0x51, 0x46, 0x0C}, State::WaitForPacketLengthByte2},
      {"plausible length", {0x51, 0x46, 0x0C, 0x00}, State::WaitForPayloadBytes},
      {"length 300 dropped", {0x51, 0x46, 0x2C, 0x01}, State::WaitForFrameByte1},
      {"length high byte 0x51 may open the next frame",
       {0x51, 0x46, 0x00, 0x51},
       State::WaitForFrameByte2},
      {"length below a header dropped", {0x51, 0x46, 0x04, 0x00}, State::WaitForFrameByte1},
  };
  for (const auto& c : cases) {
    // State carries over between pushes, so each case needs a framer of its own.
    PacketFramer framer(152);
    EXPECT_TRUE(feed(framer, c.bytes).empty()) << c.what;
    EXPECT_EQ(framer.state(), c.after) << c.what;
  }
}

TEST(Framer, FindsPacketsAmidNoiseAndOversizedFrames) {
  PacketFramer framer(152);
  const auto packets =
      feed(framer,
           concat({{0x13, 0x51, 0x00}, kAck, {0x51, 0x46, 0x2C, 0x01}, kAck, {0x51, 0x51}, kAck}));
  ASSERT_EQ(packets.size(), 3u);
  for (const auto& packet : packets) EXPECT_EQ(packet, kAck);
  // Only the refused length of 300 counts as dropped; the broken start 0x51 0x00 and the repeated
  // 0x51 do not.
  EXPECT_EQ(framer.droppedFrames(), 1u);
}

TEST(Framer, AcceptsUpToItsLimitOnly) {
  // The last byte stays zero although the others add up to 0x12F: the framer goes by length alone
  // and leaves the checksum to its caller.
  Bytes bulk(152, 0x00);
  bulk[0] = 0x51;
  bulk[1] = 0x46;
  bulk[2] = 152;
  PacketFramer accepting(152);
  EXPECT_EQ(feed(accepting, bulk).size(), 1u);
  PacketFramer limited(PAYLOAD_MAX_SIZE);
  EXPECT_TRUE(feed(limited, bulk).empty());
}

TEST(Framer, ResetDropsAPartialPacket) {
  PacketFramer framer(152);
  // Six of the twelve bytes take the framer past the length. Without the reset, the first six
  // bytes of the next packet would complete this one.
  feed(framer, Bytes(kAck.begin(), kAck.begin() + 6));
  EXPECT_TRUE(framer.inPacket());
  framer.reset();
  EXPECT_FALSE(framer.inPacket());
  EXPECT_EQ(feed(framer, kAck).size(), 1u);
}

}  // namespace
}  // namespace nuv
