#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace nuv::sim {

// One I2C slave device as its bus master sees it. `now` is in seconds since the hub started.
class I2CChip {
 public:
  virtual ~I2CChip() = default;

  // One write transaction: the bytes in the order they go out on the bus.
  virtual void write(std::span<const std::uint8_t> bytes, double now) = 0;
  // One read transaction of `count` bytes, in the order they come off the bus.
  virtual std::vector<std::uint8_t> read(std::size_t count, double now) = 0;
  // Whether the chip acknowledges its address at `now`; a busy chip (restarting, say)
  // does not, and the transaction fails as if nothing were there.
  [[nodiscard]] virtual bool acknowledges(double /*now*/) const { return true; }
};

}  // namespace nuv::sim
