#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

#include "sim/PseudoTerminal.h"

namespace nuv::test {

// The far end of the line: the master side of a pseudo-terminal whose slave the line opens.
class PtyMaster {
 public:
  // Generous bound for bytes that are on their way; only keeps a broken test from hanging.
  static constexpr std::chrono::milliseconds kArrival{5000};

  // Blocking, and holding no slave descriptor of its own (unlike sim::PseudoTerminal), so
  // that slaveClosed() sees the line close.
  PtyMaster() {
    try {
      auto master = sim::openPseudoTerminalMaster();
      master_ = std::move(master.fd);
      slavePath_ = std::move(master.slavePath);
    } catch (const std::system_error& error) {
      ADD_FAILURE() << "no pseudo-terminal available: " << error.what();
    }
  }
  PtyMaster(const PtyMaster&) = delete;
  PtyMaster& operator=(const PtyMaster&) = delete;

  [[nodiscard]] const std::string& slavePath() const { return slavePath_; }

  void send(const std::vector<std::uint8_t>& bytes) const {
    ASSERT_EQ(::write(master_.get(), bytes.data(), bytes.size()),
              static_cast<ssize_t>(bytes.size()));
  }

  // Reads until `count` bytes came or nothing more arrives.
  [[nodiscard]] std::vector<std::uint8_t> receive(std::size_t count) const {
    std::vector<std::uint8_t> bytes(count);
    std::size_t received = 0;
    while (received < count && readable()) {
      const ssize_t n = ::read(master_.get(), bytes.data() + received, count - received);
      if (n <= 0) {
        break;
      }
      received += static_cast<std::size_t>(n);
    }
    bytes.resize(received);
    return bytes;
  }

  // True when the slave side has been closed by everyone who had it open.
  [[nodiscard]] bool slaveClosed() const {
    pollfd watched{master_.get(), POLLIN, 0};
    return ::poll(&watched, 1, 0) == 1 && (watched.revents & POLLHUP) != 0;
  }

  void closeMaster() { master_.reset(); }

 private:
  [[nodiscard]] bool readable() const {
    pollfd watched{master_.get(), POLLIN, 0};
    const int ready = ::poll(&watched, 1, static_cast<int>(kArrival.count()));
    return ready == 1 && (watched.revents & POLLIN) != 0;
  }

  sim::UniqueFd master_;
  std::string slavePath_;
};

}  // namespace nuv::test
