/*
 * Turns a wire log into a readable list of the I2C commands sent to one slave on one bus. Each
 * record is decoded and matched by dynamic_cast against the four read and write commands; a match
 * on channel and address adds one line, so the result keeps the order of the log. A read shows the
 * length asked for, not the data that came back.
 */
#include "tests/sensors/I2CTranscript.h"

#include <fmt/format.h>

#include "protocol/NUVmessages.h"
#include "protocol/Registry.h"

namespace nuv::test {
namespace {

bool addressed(const NUVBytes& channel, const NUVBytes& slave, std::uint8_t bus,
               std::uint8_t slaveAddress) {
  return channel == bus && slave == slaveAddress;
}

}  // namespace

std::vector<std::string> i2cTranscript(const std::vector<sim::WireRecord>& records,
                                       std::uint8_t bus, std::uint8_t slaveAddress) {
  std::vector<std::string> transcript;
  for (const auto& record : records) {
    // A record with a bad checksum is skipped before decoding, so it leaves no line.
    if (!record.checksumOk) continue;
    const auto packet = decodePacket(record.bytes);
    if (const auto* single = dynamic_cast<const I2CWriteSingleByte*>(packet.get())) {
      const auto& p = single->payload;
      if (addressed(p.i2cChannel, p.slaveAddress, bus, slaveAddress)) {
        transcript.push_back(fmt::format("W {:02X}", p.byteToWrite.byteAt(0)));
      }
    } else if (const auto* multiple = dynamic_cast<const I2CWriteMultipleBytes*>(packet.get())) {
      const auto& p = multiple->payload;
      if (addressed(p.i2cChannel, p.slaveAddress, bus, slaveAddress)) {
        std::string line = "W";
        // The command's count field decides how many bytes are printed: a count of 2 over 88 00
        // gives "W 88 00", and a count of 0 gives a bare "W".
        for (std::size_t k = 0; k < p.numBytes.byteAt(0); ++k) {
          line += fmt::format(" {:02X}", p.bytesToWrite.byteAt(k));
        }
        transcript.push_back(line);
      }
    } else if (const auto* readOne = dynamic_cast<const I2CReadSingleByte*>(packet.get())) {
      const auto& p = readOne->payload;
      if (addressed(p.i2cChannel, p.slaveAddress, bus, slaveAddress)) transcript.push_back("R 1");
    } else if (const auto* readMany = dynamic_cast<const I2CReadMultipleBytes*>(packet.get())) {
      const auto& p = readMany->payload;
      if (addressed(p.i2cChannel, p.slaveAddress, bus, slaveAddress)) {
        transcript.push_back(fmt::format("R {}", p.numBytes.byteAt(0)));
      }
    }
  }
  return transcript;
}

}  // namespace nuv::test
