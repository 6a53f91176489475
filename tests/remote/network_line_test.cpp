// The network line on its own, against a server of the test's own that takes the
// connection and closes it at once.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <string>
#include <thread>

#include "link/NetworkSerialLine.h"
#include "link/SerialError.h"
#include "tests/support/Loopback.h"

namespace nuv {
namespace {

// Listens on a free port of 127.0.0.1; accept() closes what it takes.
class ClosingServer {
 public:
  ClosingServer() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address = test::loopbackAddress(0);
    socklen_t length = sizeof address;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd_, 1) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      ADD_FAILURE() << "cannot listen on 127.0.0.1";
    }
    port_ = ntohs(address.sin_port);
  }
  ~ClosingServer() { ::close(fd_); }
  ClosingServer(const ClosingServer&) = delete;
  ClosingServer& operator=(const ClosingServer&) = delete;

  [[nodiscard]] std::string url() const { return "tcp://127.0.0.1:" + std::to_string(port_); }
  void closeTheNextConnection() const {
    const int taken = ::accept(fd_, nullptr, nullptr);
    if (taken >= 0) ::close(taken);
  }

 private:
  int fd_;
  unsigned short port_ = 0;
};

sigset_t signalMask() {
  sigset_t mask;
  pthread_sigmask(SIG_SETMASK, nullptr, &mask);
  return mask;
}

// SIGPIPE keeps its default action here: a write that raised it would end the test.
TEST(NetworkSerialLine, WritingToAClosedConnectionThrowsAndLeavesNoBrokenPipeSignal) {
  ASSERT_EQ(::signal(SIGPIPE, SIG_DFL), SIG_DFL);
  const ClosingServer server;
  NetworkSerialLine line;
  line.open(server.url());
  server.closeTheNextConnection();
  const sigset_t maskBefore = signalMask();

  const std::array<std::uint8_t, 11> packet{};
  bool failed = false;
  for (int k = 0; k < 100 && !failed; ++k) {
    try {
      line.write(packet);
      std::this_thread::sleep_for(std::chrono::milliseconds{5});
    } catch (const SerialError& error) {
      failed = true;
      EXPECT_NE(std::string(error.what()).find("127.0.0.1:"), std::string::npos) << error.what();
    }
  }
  EXPECT_TRUE(failed) << "every write to the closed connection went through";
  EXPECT_FALSE(line.isOpen());

  sigset_t pending;
  sigpending(&pending);
  EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
  const sigset_t maskAfter = signalMask();
  EXPECT_EQ(sigismember(&maskAfter, SIGPIPE), sigismember(&maskBefore, SIGPIPE));
}

}  // namespace
}  // namespace nuv
