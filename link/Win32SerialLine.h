#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "link/SerialLine.h"

namespace nuv {

// A Windows serial port (the hub's USB serial bridge as COMn) at 460800 baud, 8 data bits,
// no parity, 1 stop bit, no flow control, raw bytes both ways.
//
// open() takes "COM5" as well as "\\.\COM5" (see win32DevicePath) or any other device
// name. The port is opened for overlapped I/O: a wait is a one-byte read that blocks in
// WaitForMultipleObjects on the read and on the interrupt event, and is cancelled when its
// time is up (never a busy loop). A device that reports it is gone, a failure of a read or
// write, and a read that ends without a byte mean a pulled cable: the line closes itself
// and throws SerialError, as PosixSerialLine does. Operations on a closed line throw
// SerialError, except close(). Not thread-safe: one thread uses the line; only
// interruptWait() may come from another.
class Win32SerialLine final : public SerialLine {
 public:
  // Longest wait for the device to take more bytes before a write gives up.
  static constexpr std::chrono::milliseconds kWriteStallTimeout{1000};

  static constexpr unsigned kHubBaudRate = 460800;

  // A closed line that will run at `baudRate`; throws std::invalid_argument for a rate the
  // hub's tools do not use (see supportsBaudRate).
  explicit Win32SerialLine(unsigned baudRate = kHubBaudRate);
  [[nodiscard]] static bool supportsBaudRate(unsigned baudRate);
  ~Win32SerialLine() override;
  Win32SerialLine(const Win32SerialLine&) = delete;
  Win32SerialLine& operator=(const Win32SerialLine&) = delete;

  void open(const std::string& path) override;
  void close() override;
  [[nodiscard]] bool isOpen() const override;

  void write(std::span<const std::uint8_t> bytes) override;
  bool waitReadable(std::chrono::milliseconds timeout) override;
  std::vector<std::uint8_t> readAvailable() override;
  void discardInput() override;
  void interruptWait() override;

 private:
  struct Handles;

  void requireOpen() const;
  // Bytes the driver holds for us; throws SerialError when the device is gone.
  std::size_t bytesWaiting();
  [[noreturn]] void fail(const std::string& reason);
  [[noreturn]] void failWithError(const std::string& action, unsigned long error);

  std::unique_ptr<Handles> handles_;
  unsigned baudRate_;
  std::string path_;
  // Bytes a wait has read ahead of readAvailable().
  std::vector<std::uint8_t> received_;
};

}  // namespace nuv
