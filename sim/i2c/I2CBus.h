#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <vector>

#include "sim/i2c/I2CChip.h"

namespace nuv::sim {

// One of a hub's I2C buses: the chips plugged into it and what its last transactions
// reported. The hub runs a transaction when the command arrives and keeps the outcome
// until the next one, for the status queries.
class I2CBus {
 public:
  // Transaction status codes reported by the status queries.
  enum Status : std::uint8_t {
    kDone = 0,            // the transaction completed
    kNoDevice = 1,        // no chip acknowledged the address
    kNothingStarted = 2,  // no transaction since the hub started
  };
  struct ReadOutcome {
    std::uint8_t status = kNothingStarted;
    std::vector<std::uint8_t> data;
  };
  struct WriteOutcome {
    std::uint8_t status = kNothingStarted;
    std::uint8_t count = 0;  // bytes written
  };
  // A read the hub repeats by itself (block read).
  struct BlockRead {
    std::uint8_t address = 0;
    std::uint8_t startRegister = 0;
    std::uint8_t numberOfBytes = 0;
    std::uint8_t intervalMs = 0;
  };

  // Plugs a chip in at `address`, replacing any chip there.
  void attach(std::uint8_t address, std::unique_ptr<I2CChip> chip);
  // Unplugs the chip at `address`, if any.
  void detach(std::uint8_t address);
  // The chip at `address`, or nullptr.
  [[nodiscard]] I2CChip* chip(std::uint8_t address) const;
  [[nodiscard]] std::size_t chipCount() const { return chips_.size(); }

  void write(std::uint8_t address, std::span<const std::uint8_t> bytes, double now);
  void read(std::uint8_t address, std::size_t count, double now);
  // One round of the block read `config`: its start register written, then its bytes
  // read (nothing started while no bytes are configured). Leaves the outcomes of the
  // commanded transactions alone.
  [[nodiscard]] ReadOutcome blockRead(const BlockRead& config, double now);

  [[nodiscard]] const ReadOutcome& lastRead() const { return lastRead_; }
  [[nodiscard]] const WriteOutcome& lastWrite() const { return lastWrite_; }

  std::uint8_t speedCode = 0;
  BlockRead blockReadConfig;

 private:
  std::map<std::uint8_t, std::unique_ptr<I2CChip>> chips_;
  ReadOutcome lastRead_;
  WriteOutcome lastWrite_;
};

}  // namespace nuv::sim
