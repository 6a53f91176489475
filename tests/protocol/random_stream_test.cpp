// Arbitrary bytes never break the framer or the decoder, and good packets hidden in
// noise are still found. Runs under the sanitizers in the sanitize build.

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "protocol/NUVmessages.h"
#include "protocol/PacketFramer.h"
#include "protocol/Registry.h"

namespace nuv {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Decodes whatever the framer completes; returns how many frames decoded cleanly.
int decodeAll(const Bytes& stream) {
  PacketFramer framer(longestPacketLength());
  int decoded = 0;
  for (const auto byte : stream) {
    if (auto frame = framer.push(byte)) {
      try {
        decodePacket(*frame);
        ++decoded;
      } catch (const DecodeError&) {
      }
    }
  }
  return decoded;
}

TEST(RandomStreams, NoiseNeverCrashesTheFramerOrTheDecoder) {
  std::mt19937 random(20261214);
  std::uniform_int_distribution<int> length(0, 600);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int round = 0; round < 3000; ++round) {
    Bytes stream(static_cast<std::size_t>(length(random)));
    for (auto& b : stream) b = static_cast<std::uint8_t>(byte(random));
    // Frame starts with plausible lengths make the decoder work harder.
    if (stream.size() > 4 && round % 2 == 0) {
      stream[0] = 0x51;
      stream[1] = 0x46;
      stream[2] = static_cast<std::uint8_t>(11 + byte(random) % 142);
      stream[3] = 0;
    }
    decodeAll(stream);
  }
}

TEST(RandomStreams, EveryMessageSurvivesNoiseAroundIt) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> byte(0, 255);
  for (const auto& [type, row] : printDict()) {
    auto packet = row.makePacket();
    for (auto* field : packet->payloadRecord().getOrderedMembers()) {
      *field = static_cast<std::int64_t>(byte(random));
    }
    const Bytes wire = packet->getPacketData();
    Bytes stream;
    for (int k = 0; k < 20; ++k) {
      const auto noise = static_cast<std::uint8_t>(byte(random));
      stream.push_back(noise == 0x51 ? 0x50 : noise);  // noise never opens a frame
    }
    stream.insert(stream.end(), wire.begin(), wire.end());
    EXPECT_EQ(decodeAll(stream), 1) << row.name;
  }
}

}  // namespace
}  // namespace nuv
