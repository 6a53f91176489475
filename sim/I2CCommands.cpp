// I2C bus commands and the IMU block read. A bus runs each transaction when its command
// arrives; the status queries report the outcome of the last one (I2CBus::Status).

#include <algorithm>
#include <vector>

#include "sim/AnswerEncoding.h"
#include "sim/CommandHelpers.h"
#include "sim/i2c/ChipKind.h"

namespace nuv::sim {
namespace {

// The bulk answers keep this many bytes of each block read.
constexpr std::size_t kBlockReadMaxBytes = 10;

// Maps a channel field to the hub's own bus object, so changes made through the pointer last
// beyond the command. Null means the number is not below kI2CBusCount; the handlers below test for
// it before any other use of the packet and answer kBadChannel.
I2CBus* busAt(CommandContext& c, const NUVBytes& channel) {
  const std::size_t n = number(channel);
  return n < kI2CBusCount ? &c.hub.i2c[n] : nullptr;
}

// Keeps the low eight bits only: 0x1FF comes out as 0xFF. A range check therefore has to look at
// number(), not at this result.
std::uint8_t byteOf(const NUVBytes& field) { return static_cast<std::uint8_t>(number(field)); }

// A read count the data field of the status answer can carry.
bool readCountFits(std::size_t count) {
  // The limit is taken from a default-built answer payload, so it follows the width of the field
  // itself. Being static, that payload is built on the first call only.
  static const std::size_t kMaxCount = I2CReadStatusQuery_RSP_Payload().payloadBytes.numBytes();
  return count >= 1 && count <= kMaxCount;
}

// The ACK of a write says that the request was well formed, not that a chip took the bytes. The
// handlers drop the outcome, which stays with the bus until I2CWriteStatusQuery asks for it.
void addWriteCommands(CommandTable& table) {
  on<I2CWriteSingleByte>(table, [](CommandContext& c, const I2CWriteSingleByte_Payload& p) {
    I2CBus* bus = busAt(c, p.i2cChannel);
    if (bus == nullptr) return nack(NackCode::kBadChannel);
    const std::uint8_t bytes[] = {byteOf(p.byteToWrite)};
    bus->write(byteOf(p.slaveAddress), bytes, c.now);
    return ack();
  });
  on<I2CWriteMultipleBytes>(table, [](CommandContext& c, const I2CWriteMultipleBytes_Payload& p) {
    I2CBus* bus = busAt(c, p.i2cChannel);
    if (bus == nullptr) return nack(NackCode::kBadChannel);
    const std::size_t count = number(p.numBytes);
    // Has to come before the copy, since byteAt(k) may only be asked for bytes inside the field. A
    // count of 0 passes and runs a write without data.
    if (count > p.bytesToWrite.numBytes()) return nack(NackCode::kBadValue);
    std::vector<std::uint8_t> bytes(count);
    // The field has a fixed width; only its first count bytes go to the bus, not the unused tail.
    for (std::size_t k = 0; k < count; ++k) bytes[k] = p.bytesToWrite.byteAt(k);
    bus->write(byteOf(p.slaveAddress), bytes, c.now);
    return ack();
  });
  on<I2CWriteStatusQuery>(table, [](CommandContext& c, const I2CWriteStatusQuery_Payload& p) {
    const I2CBus* bus = busAt(c, p.i2cChannel);
    if (bus == nullptr) return nack(NackCode::kBadChannel);
    return respond<I2CWriteStatusQuery_RSP>([&](I2CWriteStatusQuery_RSP_Payload& r) {
      r.i2cStatus = bus->lastWrite().status;
      r.numBytes = bus->lastWrite().count;
    });
  });
}

// Reads work in two steps: these commands run the read and answer with a plain ACK, then
// I2CReadStatusQuery fetches the bytes. A client has to query before it starts the next read on
// the same bus, as only the last outcome is reported.
void addReadCommands(CommandTable& table) {
  on<I2CReadSingleByte>(table, [](CommandContext& c, const I2CReadSingleByte_Payload& p) {
    I2CBus* bus = busAt(c, p.i2cChannel);
    if (bus == nullptr) return nack(NackCode::kBadChannel);
    bus->read(byteOf(p.slaveAddress), 1, c.now);
    return ack();
  });
  on<I2CReadMultipleBytes>(table, [](CommandContext& c, const I2CReadMultipleBytes_Payload& p) {
    I2CBus* bus = busAt(c, p.i2cChannel);
    if (bus == nullptr) return nack(NackCode::kBadChannel);
    // Checked before the bus runs, because the bytes must later fit the status answer. Zero is
    // refused too.
    if (!readCountFits(number(p.numBytes))) return nack(NackCode::kBadValue);
    bus->read(byteOf(p.slaveAddress), number(p.numBytes), c.now);
    return ack();
  });
  on<I2CWriteReadMultipleBytes>(table,
                                [](CommandContext& c, const I2CWriteReadMultipleBytes_Payload& p) {
                                  I2CBus* bus = busAt(c, p.channel);
                                  if (bus == nullptr) return nack(NackCode::kBadChannel);
                                  if (!readCountFits(number(p.numberOfBytes)))
                                    return nack(NackCode::kBadValue);
                                  const std::uint8_t start[] = {byteOf(p.startRegister)};
                                  // The write has to come first, as it passes the register the
                                  // read is to start from. Its outcome is not tested, so the read
                                  // runs in either case, and both transactions carry the same
                                  // time.
                                  bus->write(byteOf(p.address), start, c.now);
                                  bus->read(byteOf(p.address), number(p.numberOfBytes), c.now);
                                  return ack();
                                });
  // The answer carries the bytes read and at least one byte, a zero when none were read.
  on<I2CReadStatusQuery>(table, [](CommandContext& c, const I2CReadStatusQuery_Payload& p) {
    const I2CBus* bus = busAt(c, p.i2cChannel);
    if (bus == nullptr) return nack(NackCode::kBadChannel);
    const I2CBus::ReadOutcome& outcome = bus->lastRead();
    auto answer = respond<I2CReadStatusQuery_RSP>([&](I2CReadStatusQuery_RSP_Payload& r) {
      r.i2cStatus = outcome.status;
      r.byteRead = outcome.data.size();
      r.payloadBytes.setBytes(outcome.data);
    });
    // Works on the finished answer, so it must follow respond(). With 3 bytes read the field is
    // cut to 3, with none to max(1, 0) = 1. The explicit size_t is needed because the literal 1 is
    // an int and std::max wants two equal types.
    shortenLastField(*answer, std::max<std::size_t>(1, outcome.data.size()));
    return answer;
  });
}

// These handlers store settings and read them back; no bus transaction runs here. Block read
// settings are kept per bus, those of the IMU once for the hub.
void addConfigurationCommands(CommandTable& table) {
  on<I2CConfigureChannel>(table, [](CommandContext& c, const I2CConfigureChannel_Payload& p) {
    I2CBus* bus = busAt(c, p.i2cChannel);
    if (bus == nullptr) return nack(NackCode::kBadChannel);
    bus->speedCode = byteOf(p.speedCode);
    return ack();
  });
  on<I2CConfigureQuery>(table, [](CommandContext& c, const I2CConfigureQuery_Payload& p) {
    const I2CBus* bus = busAt(c, p.i2cChannel);
    if (bus == nullptr) return nack(NackCode::kBadChannel);
    return respond<I2CConfigureQuery_RSP>(
        [&](I2CConfigureQuery_RSP_Payload& r) { r.speedCode = bus->speedCode; });
  });
  on<I2CBlockReadConfig>(table, [](CommandContext& c, const I2CBlockReadConfig_Payload& p) {
    I2CBus* bus = busAt(c, p.channel);
    if (bus == nullptr) return nack(NackCode::kBadChannel);
    // Tests the full number before byteOf narrows it: 266 would shrink to 10 and slip through.
    // Zero is accepted.
    if (number(p.numberOfBytes) > kBlockReadMaxBytes) return nack(NackCode::kBadValue);
    // Filled by position, and all four values are bytes, so the compiler would not notice a
    // swapped pair. The order is address, start register, byte count, interval.
    bus->blockReadConfig = {byteOf(p.address), byteOf(p.startRegister), byteOf(p.numberOfBytes),
                            byteOf(p.readInterval_ms)};
    return ack();
  });
  on<I2CBlockReadQuery>(table, [](CommandContext& c, const I2CBlockReadQuery_Payload& p) {
    const I2CBus* bus = busAt(c, p.channel);
    if (bus == nullptr) return nack(NackCode::kBadChannel);
    return respond<I2CBlockReadQuery_RSP>([&](I2CBlockReadQuery_RSP_Payload& r) {
      const I2CBus::BlockRead& config = bus->blockReadConfig;
      r.address = config.address;
      r.startRegister = config.startRegister;
      r.numberOfBytes = config.numberOfBytes;
      r.readInterval_ms = config.intervalMs;
    });
  });
  on<IMUBlockReadConfig>(table, [](CommandContext& c, const IMUBlockReadConfig_Payload& p) {
    if (number(p.numberOfBytes) > kBlockReadMaxBytes) return nack(NackCode::kBadValue);
    // The address comes from the chip kind and not from the packet, which is why the query below
    // does not report it.
    c.hub.imuBlockRead = {chipAddress(ChipKind::Imu), byteOf(p.startRegister),
                          byteOf(p.numberOfBytes), byteOf(p.readInterval_ms)};
    return ack();
  });
  // The hub has one IMU: the query's channel field is not looked at.
  on<IMUBlockReadQuery>(table, [](CommandContext& c, const IMUBlockReadQuery_Payload&) {
    return respond<IMUBlockReadQuery_RSP>([&](IMUBlockReadQuery_RSP_Payload& r) {
      r.startRegister = c.hub.imuBlockRead.startRegister;
      r.numberOfBytes = c.hub.imuBlockRead.numberOfBytes;
      r.readInterval_ms = c.hub.imuBlockRead.intervalMs;
    });
  });
}

}  // namespace

// The handlers capture nothing and reach the hub through the CommandContext of each call, so the
// table itself holds no hub state.
void addI2CCommands(CommandTable& table) {
  addWriteCommands(table);
  addReadCommands(table);
  addConfigurationCommands(table);
}

}  // namespace nuv::sim
