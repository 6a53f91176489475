// Writes the seed corpus of the packet stream fuzz target into the directory given: one
// encoded packet of every catalogue type, its payload filled with counting bytes, and
// one stream of a few packets amid noise and a broken frame start.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <vector>

#include "protocol/NUVPacket.h"
#include "protocol/Registry.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int kStreamPackets = 3;
const Bytes kNoise{0x00, 0x46, 0x51, 0x13};
const Bytes kBrokenFrameStart{0x51, 0x46, 0x05, 0x00};

Bytes encodedWithCountingPayload(nuv::NUVPacket& packet) {
  std::uint8_t next = 1;
  for (const auto& member : packet.payloadRecord().members()) {
    Bytes value(member.field->numBytes());
    for (auto& byte : value) byte = next++;
    member.field->setBytes(value);
  }
  return packet.getPacketData();
}

void write(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: " << argv[0] << " DIRECTORY\n";
    return 64;
  }
  const std::filesystem::path directory = argv[1];
  std::filesystem::create_directories(directory);

  Bytes stream = kNoise;
  int streamed = 0;
  for (const auto& [type, row] : nuv::printDict()) {
    const Bytes packet = encodedWithCountingPayload(*row.makePacket());
    write(directory / row.name, packet);
    if (streamed++ < kStreamPackets) {
      stream.insert(stream.end(), packet.begin(), packet.end());
      stream.insert(stream.end(), kBrokenFrameStart.begin(), kBrokenFrameStart.end());
    }
  }
  write(directory / "stream", stream);
  return 0;
}
