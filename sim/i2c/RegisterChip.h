#pragma once

#include <array>
#include <cstdint>

#include "sim/i2c/I2CChip.h"

namespace nuv::sim {

// A chip with a byte-wide register index, as the simulated sensors have:
// - the first byte of a write transaction selects the index, every further byte is
//   stored at the index, which then advances; a one-byte write only moves the index;
// - a read transaction returns the registers from the index on, advancing it per byte;
//   the index stays where the last transaction left it, so a later read continues.
// Chips change how the index is selected and advanced, what a stored byte does and which
// registers they compute for the moment of a read.
class RegisterChip : public I2CChip {
 public:
  void write(std::span<const std::uint8_t> bytes, double now) final;
  std::vector<std::uint8_t> read(std::size_t count, double now) final;

 protected:
  // Sets the index from the first byte of a write transaction; false makes the chip
  // ignore the whole transaction.
  virtual bool selectIndex(std::uint8_t firstByte) {
    index_ = firstByte;
    return true;
  }
  virtual std::uint8_t nextIndex(std::uint8_t index) const {
    return static_cast<std::uint8_t>(index + 1);
  }
  // Stores one written byte; chips with side effects extend it.
  virtual void store(std::uint8_t reg, std::uint8_t value, double now);
  // Fills the registers that the chip computes, just before a read transaction.
  virtual void refresh(double now);
  // The storage cell of a register (chips with register pages choose the page).
  virtual std::uint8_t& cell(std::uint8_t reg) { return registers_[reg]; }

  void put16LittleEndian(std::uint8_t reg, int value);
  void put16BigEndian(std::uint8_t reg, int value);
  void put24LittleEndian(std::uint8_t reg, long value);

  std::array<std::uint8_t, 256> registers_{};
  std::uint8_t index_ = 0;
};

}  // namespace nuv::sim
