#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "link/SerialLine.h"

namespace nuv {

// A real tty (the hub's USB serial bridge, or the slave side of a pseudo-terminal) at
// 460800 baud, 8 data bits, no parity, 1 stop bit, raw bytes both ways.
//
// Waits block in poll(). A hang-up or error reported by poll(), an I/O error and a read
// that finds the end of the stream all mean the device is gone (a pulled cable): the line
// closes itself and throws SerialError. Every other failure of an open line closes it too.
// Operations on a closed line throw SerialError, except close(), which may always be called.
// Not thread-safe: one thread uses the line; only interruptWait() may come from another.
class PosixSerialLine final : public SerialLine {
 public:
  // Longest wait for the device to take more bytes before a write gives up.
  static constexpr std::chrono::milliseconds kWriteStallTimeout{1000};

  static constexpr unsigned kHubBaudRate = 460800;

  // A closed line that will run at `baudRate`; throws std::invalid_argument for a rate
  // the system does not offer (see supportsBaudRate).
  explicit PosixSerialLine(unsigned baudRate = kHubBaudRate);
  [[nodiscard]] static bool supportsBaudRate(unsigned baudRate);
  ~PosixSerialLine() override;
  PosixSerialLine(const PosixSerialLine&) = delete;
  PosixSerialLine& operator=(const PosixSerialLine&) = delete;

  // Opens the tty at `path` exclusively (an advisory flock, and TIOCEXCL), closing the line
  // first if it is open, configures it and drops whatever the device had received before.
  // Throws PortInUseError, naming the holder where the system tells, when another line
  // holds the device (before touching it), and SerialError with the reason otherwise.
  void open(const std::string& path) override;
  void close() override;
  [[nodiscard]] bool isOpen() const override;

  // Returns once every byte has been handed to the device.
  void write(std::span<const std::uint8_t> bytes) override;
  bool waitReadable(std::chrono::milliseconds timeout) override;
  std::vector<std::uint8_t> readAvailable() override;
  void discardInput() override;
  void interruptWait() override;

 private:
  void requireOpen() const;
  // Waits until poll() reports one of `events` (true) or the timeout passes (false).
  bool pollFor(short events, std::chrono::milliseconds timeout);
  // Closes the line and throws SerialError with the device path and `reason`.
  [[noreturn]] void fail(const std::string& reason);
  [[noreturn]] void failWithErrno(const std::string& action, int error);

  int fd_ = -1;
  int wakeFd_ = -1;  // eventfd that interruptWait() signals
  unsigned baudRate_;
  std::string path_;
};

}  // namespace nuv
