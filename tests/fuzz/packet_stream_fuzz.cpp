// libFuzzer target: arbitrary bytes from a hub port. They go through the packet stream
// (framing with resynchronisation, checksums) and the decoder as the exchange engine drives
// them, whole and in arbitrary chunks as the simulated hubs read them. Decode errors
// (unknown type, short payload) are expected; a broken invariant aborts.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "protocol/NUVPacket.h"
#include "protocol/PacketStream.h"
#include "protocol/Registry.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using nuv::kPacketOverhead;

void require(bool holds, const char* invariant) {
  if (holds) return;
  std::fprintf(stderr, "broken invariant: %s\n", invariant);
  std::abort();
}

bool checksumHolds(std::span<const std::uint8_t> packet) {
  return nuv::checksum(packet.first(packet.size() - 1)) == packet.back();
}

// What a decoded frame must encode back to: the same frame bytes and header, the
// payload cut or zero-filled to the length of its class, and a fresh checksum.
Bytes expectedReencoding(std::span<const std::uint8_t> frame, std::size_t classLength) {
  Bytes bytes(frame.begin(), frame.end() - 1);
  bytes.resize(classLength - 1, 0);
  bytes.push_back(nuv::checksum(bytes));
  return bytes;
}

void checkDecoding(std::span<const std::uint8_t> frame) {
  std::unique_ptr<nuv::NUVPacket> packet;
  try {
    packet = nuv::decodePacket(frame);
  } catch (const nuv::DecodeError&) {
    return;
  }
  const std::uint16_t type = frame[8] | (frame[9] << 8);
  require(packet->type() == type, "a decoded packet has the type of its frame");
  const auto classLength =
      static_cast<std::size_t>(nuv::findRow(type)->makePacket()->header.length.toInt());
  const Bytes again = packet->getPacketData();
  require(again.size() == classLength, "a decoded packet encodes to the length of its class");
  require(again == expectedReencoding(frame, classLength),
          "a decoded packet encodes back to its frame's header and payload");
  const Bytes third = nuv::decodePacket(again)->getPacketData();
  require(third == again, "decoding an encoded packet gives the same packet again");
}

using Frames = std::vector<nuv::PacketStream::Frame>;

// Every frame of the stream: fed in pieces of the lengths `nextLength` gives, then the line
// goes quiet.
template <class NextLength>
Frames framesOf(std::span<const std::uint8_t> stream, NextLength nextLength) {
  nuv::PacketStream packets(nuv::longestAnswerLength());
  Frames frames;
  for (std::size_t at = 0; at < stream.size();) {
    const std::size_t length = std::min(nextLength(), stream.size() - at);
    for (auto& frame : packets.feed(stream.subspan(at, length))) frames.push_back(std::move(frame));
    at += length;
  }
  for (auto& frame : packets.endOfBurst()) frames.push_back(std::move(frame));
  require(!packets.inPacket(), "a quiet line leaves no frame half collected");
  return frames;
}

// The exchange engine's framing: whatever arrives in one read, answers up to the longest.
void checkEngineFraming(std::span<const std::uint8_t> stream) {
  const Frames frames = framesOf(stream, [&] { return stream.size(); });
  for (const auto& frame : frames) {
    require(
        frame.bytes.size() >= kPacketOverhead && frame.bytes.size() <= nuv::longestAnswerLength(),
        "a frame is no shorter than a header and no longer than the limit");
    require(std::equal(nuv::kFrameBytes.begin(), nuv::kFrameBytes.end(), frame.bytes.begin()),
            "a frame starts with the frame bytes");
    require(frame.bytes[2] + 256u * frame.bytes[3] == frame.bytes.size(),
            "a frame is as long as it declares");
    require(frame.checksumOk == checksumHolds(frame.bytes), "checksums are checked");
    // The engine decodes only frames whose checksum holds; the decoder gets every frame
    // here, so that it meets payloads the fuzzer need not checksum first.
    checkDecoding(frame.bytes);
  }
}

bool sameFrame(const nuv::PacketStream::Frame& a, const nuv::PacketStream::Frame& b) {
  return a.bytes == b.bytes && a.checksumOk == b.checksumOk;
}

// The frames do not depend on how the bytes are split into reads.
void checkChunking(std::span<const std::uint8_t> stream) {
  const Frames whole = framesOf(stream, [&] { return stream.size(); });
  // The cuts follow from the input, so a crash reproduces from its input alone.
  const std::string_view text(reinterpret_cast<const char*>(stream.data()), stream.size());
  std::minstd_rand random(static_cast<std::uint32_t>(std::hash<std::string_view>{}(text)));
  std::uniform_int_distribution<std::size_t> chunkLength(0, 2 * kPacketOverhead);
  const Frames chunked = framesOf(stream, [&] { return chunkLength(random); });
  require(std::equal(chunked.begin(), chunked.end(), whole.begin(), whole.end(), sameFrame),
          "the frames do not depend on the chunking");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> stream(data, size);
  checkEngineFraming(stream);
  checkChunking(stream);
  return 0;
}
