/*
 * Turns a wire log into the I2C traffic it asked for. i2cCommands() decodes the records and reads
 * payload fields by name, so one path serves single-byte and multi-byte commands alike; the other
 * functions filter or reword its result and keep the order of arrival.
 */
#include "tests/support/I2CWire.h"

#include <fmt/format.h>

#include <algorithm>

#include "protocol/NUVPacket.h"
#include "protocol/Registry.h"

namespace nuv::test {
namespace {

// -1 stands for a field the payload does not have, which sets it apart from a real 0.
int fieldValue(const NUVPayload& payload, const char* name) {
  const NUVBytes* field = payload.find(name);
  return field == nullptr ? -1 : static_cast<int>(static_cast<std::int64_t>(*field));
}

// The bytes a write command puts on the bus, in bus order.
std::vector<std::uint8_t> writtenBytes(const NUVPayload& payload) {
  // The field present tells the kind of write, without a look at the command's name.
  if (const NUVBytes* single = payload.find("byteToWrite")) {
    return {static_cast<std::uint8_t>(static_cast<std::int64_t>(*single))};
  }
  const NUVBytes* many = payload.find("bytesToWrite");
  if (many == nullptr) return {};
  // numBytes sets the length, so bytes of the field beyond that count are not reported as written.
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(fieldValue(payload, "numBytes")));
  for (std::size_t k = 0; k < bytes.size(); ++k) bytes[k] = many->byteAt(k);
  return bytes;
}

// The bytes a read command asks for; 0 for a write.
int readCount(const std::string& name, const NUVPayload& payload) {
  if (name == "I2CReadSingleByte") return 1;
  if (name == "I2CReadMultipleBytes") return fieldValue(payload, "numBytes");
  return 0;
}

}  // namespace

std::vector<I2CCommand> i2cCommands(const std::vector<WireLine>& records) {
  std::vector<I2CCommand> commands;
  for (const auto& record : records) {
    // Checked before decoding, so that damaged bytes never reach decodePacket().
    if (!record.checksumOk || !record.name.starts_with("I2C")) continue;
    const auto packet = decodePacket(record.bytes);
    const NUVPayload& payload = packet->payloadRecord();
    // I2C packets that address no slave, such as status queries, drop out here.
    if (payload.find("slaveAddress") == nullptr) continue;
    commands.push_back({record.name, fieldValue(payload, "i2cChannel"),
                        fieldValue(payload, "slaveAddress"), writtenBytes(payload),
                        readCount(record.name, payload), record.destination});
  }
  return commands;
}

std::vector<I2CCommand> i2cCommands(const std::vector<WireLine>& records, std::uint8_t hubAddress) {
  std::vector<I2CCommand> commands = i2cCommands(records);
  std::erase_if(commands,
                [hubAddress](const I2CCommand& c) { return c.destination != hubAddress; });
  return commands;
}

// Commands to slaves 0x29, 0x68, 0x29 on the bus give 0x29, 0x68: a repeat is skipped and the
// first use keeps its place. Hubs are not told apart, so filter by hub address first where two
// hubs use the same bus number.
std::vector<int> slavesInOrder(const std::vector<I2CCommand>& commands, int bus) {
  std::vector<int> slaves;
  for (const auto& command : commands) {
    if (command.bus == bus &&
        std::find(slaves.begin(), slaves.end(), command.slaveAddress) == slaves.end()) {
      slaves.push_back(command.slaveAddress);
    }
  }
  return slaves;
}

std::vector<std::string> i2cTranscript(const std::vector<WireLine>& records, std::uint8_t bus,
                                       std::uint8_t slaveAddress) {
  std::vector<std::string> transcript;
  for (const auto& command : i2cCommands(records)) {
    // Bus and slave must both match, since the same slave address can occur on several buses.
    if (command.bus != bus || command.slaveAddress != slaveAddress) continue;
    if (command.name.starts_with("I2CRead")) {
      transcript.push_back(fmt::format("R {}", command.readCount));
      continue;
    }
    // Each byte takes two digits, so a write of 5 and 160 reads "W 05 A0"; a write without bytes
    // is a bare "W".
    std::string line = "W";
    for (const auto byte : command.busBytes) line += fmt::format(" {:02X}", byte);
    transcript.push_back(line);
  }
  return transcript;
}

}  // namespace nuv::test
