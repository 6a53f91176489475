#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "link/SerialError.h"

namespace nuv {

// The byte stream to the hubs. The exchange engine only talks to this interface, so
// unit tests can script a hub byte by byte while the programs use a real tty.
// Every operation but close() on a closed line, and every failure of the device (a
// pulled cable included), throws SerialError; close() never throws.
class SerialLine {
 public:
  using Clock = std::chrono::steady_clock;

  virtual ~SerialLine() = default;

  virtual void open(const std::string& path) = 0;
  virtual void close() = 0;
  [[nodiscard]] virtual bool isOpen() const = 0;

  virtual void write(std::span<const std::uint8_t> bytes) = 0;
  // Blocks until at least one byte is waiting or the timeout passes; true when bytes wait.
  virtual bool waitReadable(std::chrono::milliseconds timeout) = 0;
  // Everything that is waiting now, without blocking (possibly nothing).
  virtual std::vector<std::uint8_t> readAvailable() = 0;
  // Drops whatever the line has received but nobody has read yet.
  virtual void discardInput() = 0;
  // Makes a waitReadable() in progress, or else the next one, return false at once.
  // The only operation that may be called from another thread.
  virtual void interruptWait() = 0;

  // The line's clock: real time for a tty, virtual time for a scripted line.
  [[nodiscard]] virtual Clock::time_point now() const { return Clock::now(); }
};

}  // namespace nuv
