/*
 * Pins the wire format of a frame and the way the decoder finds its way back after damage. Encoded
 * frames are compared with fixed bytes first, so the later tests can use encodeFrame to build
 * their streams. The decoder keeps unfinished input between calls to feed, and what belongs to no
 * good frame is counted as dropped; the stream cases check both counters, since a wrong
 * resynchronisation could otherwise go unnoticed.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "bootloader/Crc32.h"
#include "bootloader/Frame.h"
#include "bootloader/FrameDecoder.h"

namespace nuv::boot {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

const Frame kPing{0, 0x01, {}};
const Frame kStart{7, 0x02, {0x00, 0x80, 0x00, 0x00, 0x88, 0x13, 0x00, 0x00}};

TEST(Crc32, MatchesTheCheckValueOfTheAlgorithm) {
  const std::string check = "123456789";
  EXPECT_EQ(crc32(Bytes(check.begin(), check.end())), 0xCBF43926u);
}

TEST(FrameEncoding, LaysOutHeaderPayloadAndLittleEndianCrc) {
  // Start byte, sequence, code, two length bytes, payload, four checksum bytes: 9 bytes without a
  // payload, and 17 for kStart with its 8.
  EXPECT_EQ(encodeFrame(kPing), (Bytes{0xA5, 0x00, 0x01, 0x00, 0x00, 0x2B, 0xB5, 0x86, 0x20}));
  EXPECT_EQ(encodeFrame(kStart), (Bytes{0xA5, 0x07, 0x02, 0x08, 0x00, 0x00, 0x80, 0x00, 0x00, 0x88,
                                        0x13, 0x00, 0x00, 0xDA, 0xBF, 0x6D, 0xFA}));
}

TEST(FrameEncoding, RefusesPayloadOverTheMaximum) {
  EXPECT_NO_THROW(encodeFrame(Frame{1, 0x03, Bytes(kMaxPayload, 0x55)}));
  EXPECT_THROW(encodeFrame(Frame{1, 0x03, Bytes(kMaxPayload + 1, 0x55)}), std::invalid_argument);
}

TEST(FrameDecoding, TakesBackEveryPayloadSizeAndByteValue) {
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{256}, kMaxPayload}) {
    Bytes payload(size);
    // Multiplying by 7, an odd number, reaches all 256 byte values within 256 steps, the start
    // byte 0xA5 among them. The code below is 0xA5 too, so a start byte inside a frame must not
    // split it.
    for (std::size_t i = 0; i < size; ++i) payload[i] = static_cast<std::uint8_t>(i * 7);
    const Frame frame{static_cast<std::uint8_t>(size), 0xA5, payload};
    FrameDecoder decoder;
    EXPECT_EQ(decoder.feed(encodeFrame(frame)), std::vector<Frame>{frame}) << size;
    EXPECT_EQ(decoder.bufferedBytes(), 0u);
  }
}

TEST(FrameDecoding, WaitsForTheRestOfAFrameFedByteByByte) {
  FrameDecoder decoder;
  const Bytes bytes = encodeFrame(kStart);
  for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
    EXPECT_TRUE(decoder.feed(Bytes{bytes[i]}).empty()) << i;
  }
  EXPECT_EQ(decoder.bufferedBytes(), bytes.size() - 1);
  EXPECT_EQ(decoder.feed(Bytes{bytes.back()}), std::vector<Frame>{kStart});
}

// Flips one bit and leaves the checksum as it was. Index 7 of kStart lies in the payload, index 5
// of kPing in the checksum.
Bytes withCorruptedByte(Bytes bytes, std::size_t index) {
  bytes[index] ^= 0x10;
  return bytes;
}

// Overwrites the little-endian length in the header without adding payload or renewing the
// checksum.
Bytes withLength(Bytes bytes, std::uint16_t length) {
  bytes[3] = static_cast<std::uint8_t>(length);
  bytes[4] = static_cast<std::uint8_t>(length >> 8);
  return bytes;
}

struct StreamCase {
  std::string name;
  Bytes stream;
  std::vector<Frame> frames;
  std::size_t dropped;
};

class FrameStream : public ::testing::TestWithParam<StreamCase> {};

TEST_P(FrameStream, FindsTheGoodFramesAndDropsTheRest) {
  FrameDecoder decoder;
  EXPECT_EQ(decoder.feed(GetParam().stream), GetParam().frames);
  EXPECT_EQ(decoder.droppedBytes(), GetParam().dropped);
  EXPECT_EQ(decoder.bufferedBytes(), 0u);
}

const Bytes kPingBytes = encodeFrame(kPing);
const Bytes kStartBytes = encodeFrame(kStart);
// Header and 4 of 8 payload bytes. The decoder still expects 17 bytes and so takes in the first 8
// of the retransmission; when the checksum fails it must drop only the 9 stale bytes and find the
// start byte among those already read.
const Bytes kTruncatedStart(kStartBytes.begin(), kStartBytes.begin() + 9);

INSTANTIATE_TEST_SUITE_P(
    Cases, FrameStream,
    ::testing::Values(
        StreamCase{"TwoFramesBackToBack", concat({kPingBytes, kStartBytes}), {kPing, kStart}, 0},
        StreamCase{"NoiseWithStartBytesBeforeAFrame",
                   concat({Bytes{0x00, 0xA5, 0x13, 0xA5}, kStartBytes}),
                   {kStart},
                   4},
        StreamCase{"DamagedPayloadThenAGoodFrame",
                   concat({withCorruptedByte(kStartBytes, 7), kPingBytes}),
                   {kPing},
                   kStartBytes.size()},
        StreamCase{"DamagedCrcThenAGoodFrame",
                   concat({withCorruptedByte(kPingBytes, 5), kStartBytes}),
                   {kStart},
                   kPingBytes.size()},
        StreamCase{"TruncatedFrameThenItsRetransmission",
                   concat({kTruncatedStart, kStartBytes}),
                   {kStart},
                   kTruncatedStart.size()},
        StreamCase{"LengthOverTheMaximumThenAGoodFrame",
                   concat({withLength(kPingBytes, kMaxPayload + 1), kPingBytes}),
                   {kPing},
                   kPingBytes.size()}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace nuv::boot
