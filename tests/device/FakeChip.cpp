/*
 * Plays a register chip for the tests. The constructor installs handle as the hub's fill hook;
 * from then on I2C commands move the index, store bytes or gather read data, and a later status
 * query copies that data into its answer. The hook holds this, so the chip must stay where it was
 * built while the hub is in use.
 */
#include "tests/device/FakeChip.h"

#include "protocol/NUVmessages.h"

namespace nuv::test {

FakeChip::FakeChip(FakeHub& hub, IndexOf indexOf) : indexOf_(std::move(indexOf)) {
  hub.fill = [this](NUVPacket& answer, const NUVPacket& command) { handle(answer, command); };
}

void FakeChip::handle(NUVPacket& answer, const NUVPacket& command) {
  if (const auto* write = dynamic_cast<const I2CWriteSingleByte*>(&command)) {
    index_ = indexOf_(static_cast<std::uint8_t>(write->payload.byteToWrite.toUnsigned()));
  } else if (const auto* writes = dynamic_cast<const I2CWriteMultipleBytes*>(&command)) {
    const auto& bytes = writes->payload.bytesToWrite;
    index_ = indexOf_(bytes.byteAt(0));
    for (std::size_t k = 1; k < writes->payload.numBytes.toUnsigned(); ++k) {
      // Byte 1 lands on the index itself, since byte 0 chose it. The cast wraps 256 to 0, which
      // keeps the access inside the array.
      registers[static_cast<std::uint8_t>(index_ + k - 1)] = bytes.byteAt(k);
    }
  } else if (dynamic_cast<const I2CReadSingleByte*>(&command) != nullptr) {
    lastRead_ = {registers[index_]};
  } else if (const auto* reads = dynamic_cast<const I2CReadMultipleBytes*>(&command)) {
    lastRead_.clear();
    for (std::size_t k = 0; k < reads->payload.numBytes.toUnsigned(); ++k) {
      lastRead_.push_back(registers[static_cast<std::uint8_t>(index_ + k)]);
    }
  } else if (auto* status = dynamic_cast<I2CReadStatusQuery_RSP*>(&answer)) {
    status->payload.byteRead = lastRead_.size();
    status->payload.payloadBytes.setBytes(lastRead_);
  }
}

}  // namespace nuv::test
