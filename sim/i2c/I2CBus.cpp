/*
 * Routes transactions by address to the chips the bus owns and records how the last commanded
 * write and read ended. An empty address and a chip that does not acknowledge give the same
 * kNoDevice.
 */
#include "sim/i2c/I2CBus.h"

namespace nuv::sim {

void I2CBus::attach(std::uint8_t address, std::unique_ptr<I2CChip> chip) {
  chips_[address] = std::move(chip);
}

void I2CBus::detach(std::uint8_t address) { chips_.erase(address); }

// The map keeps ownership, so the pointer is good until attach replaces or detach erases the chip.
I2CChip* I2CBus::chip(std::uint8_t address) const {
  const auto it = chips_.find(address);
  return it == chips_.end() ? nullptr : it->second.get();
}

void I2CBus::write(std::uint8_t address, std::span<const std::uint8_t> bytes, double now) {
  I2CChip* target = chip(address);
  if (target == nullptr || !target->acknowledges(now)) {
    lastWrite_ = {kNoDevice, 0};
    return;
  }
  target->write(bytes, now);
  lastWrite_ = {kDone, static_cast<std::uint8_t>(bytes.size())};
}

void I2CBus::read(std::uint8_t address, std::size_t count, double now) {
  I2CChip* source = chip(address);
  if (source == nullptr || !source->acknowledges(now)) {
    lastRead_ = {kNoDevice, {}};
    return;
  }
  lastRead_ = {kDone, source->read(count, now)};
}

I2CBus::ReadOutcome I2CBus::blockRead(const BlockRead& config, double now) {
  if (config.numberOfBytes == 0) return {};
  I2CChip* source = chip(config.address);
  if (source == nullptr || !source->acknowledges(now)) return {kNoDevice, {}};
  // On a RegisterChip a one-byte write only selects the register, where the read then begins.
  const std::uint8_t start[] = {config.startRegister};
  source->write(start, now);
  return {kDone, source->read(config.numberOfBytes, now)};
}

}  // namespace nuv::sim
