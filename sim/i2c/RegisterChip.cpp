/*
 * Runs the index protocol for the derived chips, whose hooks decide index selection, stepping,
 * side effects and computed values. write and read share index_, so a read starts where the last
 * transaction ended.
 */
#include "sim/i2c/RegisterChip.h"

namespace nuv::sim {

void RegisterChip::write(std::span<const std::uint8_t> bytes, double now) {
  if (bytes.empty() || !selectIndex(bytes.front())) return;
  for (const std::uint8_t value : bytes.subspan(1)) {
    store(index_, value, now);
    index_ = nextIndex(index_);
  }
}

std::vector<std::uint8_t> RegisterChip::read(std::size_t count, double now) {
  // One refresh before the loop gives the bytes of a multi-byte reading the same moment.
  refresh(now);
  std::vector<std::uint8_t> bytes;
  bytes.reserve(count);
  for (std::size_t k = 0; k < count; ++k) {
    bytes.push_back(cell(index_));
    index_ = nextIndex(index_);
  }
  return bytes;
}

void RegisterChip::store(std::uint8_t reg, std::uint8_t value, double /*now*/) {
  cell(reg) = value;
}

void RegisterChip::refresh(double /*now*/) {}

// Writes registers_ directly, bypassing cell and store, so in a paged chip the value lands on page
// 0.
void RegisterChip::put16LittleEndian(std::uint8_t reg, int value) {
  registers_[reg] = static_cast<std::uint8_t>(value & 0xFF);
  registers_[static_cast<std::uint8_t>(reg + 1)] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

void RegisterChip::put16BigEndian(std::uint8_t reg, int value) {
  registers_[reg] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
  registers_[static_cast<std::uint8_t>(reg + 1)] = static_cast<std::uint8_t>(value & 0xFF);
}

// 0x123456 is stored as 0x56, 0x34, 0x12.
void RegisterChip::put24LittleEndian(std::uint8_t reg, long value) {
  for (int k = 0; k < 3; ++k) {
    registers_[static_cast<std::uint8_t>(reg + k)] =
        static_cast<std::uint8_t>((value >> (8 * k)) & 0xFF);
  }
}

}  // namespace nuv::sim
