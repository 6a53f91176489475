#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace nuv::test {

// The far end of the line: the master side of a pseudo-terminal whose slave the line opens.
class PtyMaster {
 public:
  // Generous bound for bytes that are on their way; only keeps a broken test from hanging.
  static constexpr std::chrono::milliseconds kArrival{5000};

  PtyMaster() : master_(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC)) {
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
      ADD_FAILURE() << "no pseudo-terminal available";
      return;
    }
    slavePath_ = ::ptsname(master_);
  }
  ~PtyMaster() { closeMaster(); }
  PtyMaster(const PtyMaster&) = delete;
  PtyMaster& operator=(const PtyMaster&) = delete;

  [[nodiscard]] const std::string& slavePath() const { return slavePath_; }

  void send(const std::vector<std::uint8_t>& bytes) const {
    ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // Reads until `count` bytes came or nothing more arrives.
  [[nodiscard]] std::vector<std::uint8_t> receive(std::size_t count) const {
    std::vector<std::uint8_t> bytes(count);
    std::size_t received = 0;
    while (received < count && readable()) {
      const ssize_t n = ::read(master_, bytes.data() + received, count - received);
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
    pollfd watched{master_, POLLIN, 0};
    return ::poll(&watched, 1, 0) == 1 && (watched.revents & POLLHUP) != 0;
  }

  void closeMaster() {
    if (master_ >= 0) {
      ::close(master_);
      master_ = -1;
    }
  }

 private:
  [[nodiscard]] bool readable() const {
    pollfd watched{master_, POLLIN, 0};
    const int ready = ::poll(&watched, 1, static_cast<int>(kArrival.count()));
    return ready == 1 && (watched.revents & POLLIN) != 0;
  }

  int master_;
  std::string slavePath_;
};

}  // namespace nuv::test
