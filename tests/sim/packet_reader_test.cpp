/*
 * Feeds byte streams to a PacketReader and checks which frames come out, in what order and with
 * what checksum result, for split, noisy, broken and very long input.
 */
#include <gtest/gtest.h>

#include "protocol/NUVmessages.h"
#include "sim/PacketReader.h"

namespace nuv::sim {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Bytes 0x0B 0x00 give the total length, 11, low byte first. The last byte is the low byte of the
// sum of the ten before it: 0x127 gives 0x27.
const Bytes kKeepAlive{0x51, 0x46, 0x0B, 0x00, 0x02, 0x00, 0x00, 0x00, 0x04, 0x7F, 0x27};

TEST(PacketReader, FindsPacketsSplitAcrossReadsAndAmidNoise) {
  PacketReader reader;
  Bytes stream{0x00, 0x46, 0x13};
  stream.insert(stream.end(), kKeepAlive.begin(), kKeepAlive.end());
  stream.insert(stream.end(), kKeepAlive.begin(), kKeepAlive.end());

  std::vector<PacketReader::Frame> frames;
  // The 25 bytes arrive in five reads; the third ends the first packet and holds the first byte of
  // the second.
  for (std::size_t at = 0; at < stream.size(); at += 5) {
    const auto part = std::span(stream).subspan(at, std::min<std::size_t>(5, stream.size() - at));
    for (auto& frame : reader.feed(part)) frames.push_back(std::move(frame));
  }
  ASSERT_EQ(frames.size(), 2u);
  for (const auto& frame : frames) {
    EXPECT_EQ(frame.bytes, kKeepAlive);
    EXPECT_TRUE(frame.checksumOk);
  }
}

TEST(PacketReader, ResumesOneByteAfterABadFrame) {
  // A frame start with a plausible length swallows the beginning of a good packet...
  Bytes stream{0x51, 0x46, 0x0B, 0x00};
  stream.insert(stream.end(), kKeepAlive.begin(), kKeepAlive.end());
  stream.insert(stream.end(), kKeepAlive.begin(), kKeepAlive.end());

  PacketReader reader;
  const auto frames = reader.feed(stream);
  // ...which is found again once the broken frame fails its checksum.
  ASSERT_EQ(frames.size(), 3u);
  // The broken frame claims 11 bytes, 7 of them from the first good packet. Skipping all 11 would
  // lose that packet.
  EXPECT_FALSE(frames[0].checksumOk);
  EXPECT_EQ(frames[1].bytes, kKeepAlive);
  EXPECT_TRUE(frames[1].checksumOk);
  EXPECT_EQ(frames[2].bytes, kKeepAlive);
}

TEST(PacketReader, TakesTheLongestCommandOfTheCatalogue) {
  I2CWriteMultipleBytes longest;
  const Bytes bytes = longest.getPacketData();
  ASSERT_EQ(bytes.size(), 135u);
  PacketReader reader;
  const auto frames = reader.feed(bytes);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_TRUE(frames[0].checksumOk);
}

}  // namespace
}  // namespace nuv::sim
