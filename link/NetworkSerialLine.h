#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "link/SerialLine.h"

namespace nuv {

// The byte stream to hubs served on the network by a serial-port server (ser2net), opened
// by a URL (see NetworkPortName.h): raw TCP or RFC 2217, either of them inside TLS. The
// transport is the gensio library's.
//
// For RFC 2217 the line asks the server for 460800 baud, 8 data bits, no parity and one
// stop bit, and open() fails unless the server confirms them. It asks nothing of the modem
// lines: a server in front of a pseudo-terminal never acknowledges those.
//
// A connection that fails or that the server closes is a pulled cable: the line closes
// itself and throws SerialError, as a tty line does. Errors name the port as
// displayPortName() shows it. Not thread-safe: one thread uses the line; only
// interruptWait() may come from another.
class NetworkSerialLine final : public SerialLine {
 public:
  // Longest wait for the connection (and, for RFC 2217, the line settings) in open().
  static constexpr std::chrono::milliseconds kConnectTimeout{5000};
  // Longest wait for the connection to take more bytes before a write gives up.
  static constexpr std::chrono::milliseconds kWriteStallTimeout{1000};
  static constexpr unsigned kHubBaudRate = 460800;

  NetworkSerialLine();
  ~NetworkSerialLine() override;
  NetworkSerialLine(const NetworkSerialLine&) = delete;
  NetworkSerialLine& operator=(const NetworkSerialLine&) = delete;

  // Connects to the server at `url`, closing the line first if it is open. Throws
  // SerialError with the reason (a URL that cannot be read included).
  void open(const std::string& url) override;
  void close() override;
  [[nodiscard]] bool isOpen() const override;

  void write(std::span<const std::uint8_t> bytes) override;
  bool waitReadable(std::chrono::milliseconds timeout) override;
  std::vector<std::uint8_t> readAvailable() override;
  void discardInput() override;
  void interruptWait() override;

 private:
  class Connection;
  std::unique_ptr<Connection> connection_;
};

}  // namespace nuv
