/*
 * Turns the simulated chain's wire log into a list of I2C commands that tests can compare.
 * i2cCommands picks one hub's packets by destination and name, decodes them and keeps those with a
 * slave address; slavesInOrder then reduces that list to the distinct addresses on one bus.
 */
#include "tests/console/i2c/I2CWire.h"

#include <algorithm>

#include "link/NUVcomm.h"

namespace nuv::console::test {
namespace {

// Gives -1 for a field the payload lacks, which keeps it apart from a real 0 such as bus 0.
int fieldValue(const NUVPayload& payload, const char* name) {
  const NUVBytes* field = payload.find(name);
  return field == nullptr ? -1 : static_cast<int>(static_cast<std::int64_t>(*field));
}

// The bytes a write command puts on the bus, in bus order.
std::vector<std::uint8_t> writtenBytes(const NUVPayload& payload) {
  // The two kinds of write use different field names; a payload with neither, such as a read,
  // gives an empty list.
  if (const NUVBytes* single = payload.find("byteToWrite")) {
    return {static_cast<std::uint8_t>(static_cast<std::int64_t>(*single))};
  }
  const NUVBytes* many = payload.find("bytesToWrite");
  if (many == nullptr) return {};
  // The length comes from the packet's own numBytes field.
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(fieldValue(payload, "numBytes")));
  for (std::size_t k = 0; k < bytes.size(); ++k) bytes[k] = many->byteAt(k);
  return bytes;
}

}  // namespace

std::vector<I2CCommand> i2cCommands(const std::vector<sim::WireRecord>& records,
                                    std::uint8_t hubAddress) {
  std::vector<I2CCommand> commands;
  for (const auto& record : records) {
    if (record.destination != hubAddress || !record.name.starts_with("I2C")) continue;
    const auto packet = NUVcomm::processPacket(record.bytes);
    const NUVPayload& payload = packet->payloadRecord();
    if (payload.find("slaveAddress") == nullptr) continue;
    commands.push_back({record.name, fieldValue(payload, "i2cChannel"),
                        fieldValue(payload, "slaveAddress"), writtenBytes(payload)});
  }
  return commands;
}

// Addresses 0x29, 0x52, 0x29 on the bus give 0x29, 0x52.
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

}  // namespace nuv::console::test
