#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "protocol/NUVPacket.h"
#include "protocol/PacketFramer.h"

namespace nuv::sim::test {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

// Bound for bytes that are on their way; only keeps a broken test from hanging.
inline constexpr std::chrono::milliseconds kArrival = 3s;
// How long a test listens to be sure that nothing comes.
inline constexpr std::chrono::milliseconds kQuiet = 100ms;

// The client end of a simulated chain: the pty slave opened raw, packets written and read.
class PtyClient {
 public:
  explicit PtyClient(const std::string& path);
  ~PtyClient();
  PtyClient(const PtyClient&) = delete;
  PtyClient& operator=(const PtyClient&) = delete;

  [[nodiscard]] int fd() const { return fd_; }

  // Sets destination and msgNum, encodes, writes; returns the bytes written.
  Bytes send(NUVPacket& packet, std::uint8_t destination, std::uint8_t msgNum = 0);
  void sendRaw(const Bytes& bytes);
  // The next whole packet, frame to checksum, if one completes within `timeout`.
  std::optional<Bytes> receivePacket(std::chrono::milliseconds timeout = kArrival);
  // The raw bytes that arrive until `count` came or `timeout` passed without more.
  Bytes receiveBytes(std::size_t count, std::chrono::milliseconds timeout = kArrival);
  // send() and the next packet decoded, or nullptr when none comes.
  std::unique_ptr<NUVPacket> exchange(NUVPacket& packet, std::uint8_t destination,
                                      std::uint8_t msgNum = 0);

 private:
  bool waitReadable(std::chrono::milliseconds timeout) const;

  int fd_ = -1;
  PacketFramer framer_;
  std::deque<std::uint8_t> pending_;
};

}  // namespace nuv::sim::test
