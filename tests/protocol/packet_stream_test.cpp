/*
 * Feeds byte runs to the stream and checks which frames it reports and what it still holds. Unlike
 * a plain framer, the stream verifies checksums and searches the bytes of a failed frame again, so
 * a false start cannot swallow the good packet behind it. A frame still waiting for bytes is
 * settled by endOfBurst, which the caller uses once the line goes quiet.
 */
#include <gtest/gtest.h>

#include "protocol/NUVmessages.h"
#include "protocol/PacketStream.h"
#include "protocol/Registry.h"

namespace nuv {
namespace {

using Bytes = std::vector<std::uint8_t>;

const Bytes kKeepAlive{0x51, 0x46, 0x0B, 0x00, 0x02, 0x00, 0x00, 0x00, 0x04, 0x7F, 0x27};

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// The good frames among `frames`.
std::vector<Bytes> good(const std::vector<PacketStream::Frame>& frames) {
  std::vector<Bytes> out;
  for (const auto& frame : frames) {
    if (frame.checksumOk) out.push_back(frame.bytes);
  }
  return out;
}

TEST(PacketStream, FindsPacketsSplitAcrossReadsAndAmidNoise) {
  PacketStream stream(longestPacketLength());
  const Bytes bytes = concat({{0x00, 0x46, 0x13}, kKeepAlive, kKeepAlive});
  std::vector<PacketStream::Frame> frames;
  // Reads of five bytes cut both packets: the first takes bytes 3 to 13, the second 14 to 24.
  for (std::size_t at = 0; at < bytes.size(); at += 5) {
    const auto part = std::span(bytes).subspan(at, std::min<std::size_t>(5, bytes.size() - at));
    for (auto& frame : stream.feed(part)) frames.push_back(std::move(frame));
  }
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(good(frames), (std::vector<Bytes>{kKeepAlive, kKeepAlive}));
}

TEST(PacketStream, FindsAGoodPacketHiddenBehindABrokenFrame) {
  struct Case {
    const char* what;
    Bytes before;
    bool needsQuiet;  // the false frame waits for more bytes until the line goes quiet
  };
  // The first false start claims 11 bytes and so takes seven from the real packet before its
  // checksum fails. The second claims 0x20 = 32 bytes when only 15 arrive. In the third, the real
  // 51 46 is read as length 0x4651, which is refused.
  const Case cases[] = {
      {"false start whose length ends inside the packet", {0x51, 0x46, 0x0B, 0x00}, false},
      {"false start declaring more than arrives", {0x51, 0x46, 0x20, 0x00}, true},
      {"false start whose length bytes hide a frame start", {0x51, 0x46}, false},
      {"impossible length", {0x51, 0x46, 0x2C, 0x01}, false},
  };
  for (const auto& c : cases) {
    PacketStream stream(PAYLOAD_MAX_SIZE);
    auto frames = stream.feed(concat({c.before, kKeepAlive}));
    if (c.needsQuiet) {
      EXPECT_TRUE(good(frames).empty()) << c.what;
      // Nothing more will come, so the waiting frame is given up and the bytes held for it are
      // searched again.
      frames = stream.endOfBurst();
    }
    EXPECT_EQ(good(frames), std::vector<Bytes>{kKeepAlive}) << c.what;
    EXPECT_FALSE(stream.inPacket()) << c.what;
  }
}

TEST(PacketStream, ReportsEveryBrokenFrameItChecked) {
  PacketStream stream(PAYLOAD_MAX_SIZE);
  Bytes corrupt = kKeepAlive;
  corrupt.back() ^= 0xFF;
  const auto frames = stream.feed(concat({corrupt, kKeepAlive}));
  ASSERT_EQ(frames.size(), 2u);
  // A failed frame is still handed out with checksumOk false, so callers must test the flag before
  // decoding.
  EXPECT_FALSE(frames[0].checksumOk);
  EXPECT_EQ(frames[1].bytes, kKeepAlive);
  EXPECT_TRUE(frames[1].checksumOk);
}

TEST(PacketStream, QuietLineWithOnlyJunkLeavesNothingBehind) {
  PacketStream stream(PAYLOAD_MAX_SIZE);
  // The frame declares 64 bytes and gets six, and its last byte looks like another frame start;
  // neither may linger into the next burst.
  EXPECT_TRUE(stream.feed(Bytes{0x51, 0x46, 0x40, 0x00, 0x01, 0x51}).empty());
  EXPECT_TRUE(good(stream.endOfBurst()).empty());
  EXPECT_FALSE(stream.inPacket());
  EXPECT_EQ(good(stream.feed(kKeepAlive)), std::vector<Bytes>{kKeepAlive});
}

TEST(PacketStream, TakesTheLongestCommandOfTheCatalogue) {
  I2CWriteMultipleBytes longest;
  const Bytes bytes = longest.getPacketData();
  ASSERT_EQ(bytes.size(), 135u);
  PacketStream stream(longestPacketLength());
  EXPECT_EQ(good(stream.feed(bytes)), std::vector<Bytes>{bytes});
}

}  // namespace
}  // namespace nuv
