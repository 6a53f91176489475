/*
 * Passes bytes between one client and the server from a single background thread. Each chunk read
 * is queued with the time it falls due, and is sent on when that time has come; the reading goes
 * on meanwhile, so the delay shifts the traffic without limiting it to one chunk per delay. The
 * test's thread steers the loop through atomics, and the destructor also writes to an eventfd to
 * end a wait early before it joins the thread.
 */
#include "tests/support/DelayingProxy.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <vector>

#include "tests/support/Loopback.h"

namespace nuv::test {
namespace {

using Clock = std::chrono::steady_clock;

// Without this, TCP may hold back small writes until earlier ones are acknowledged, which would
// add to the delay the test asked for.
void noDelay(int fd) {
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// One direction of a connection: bytes read from `from`, written to `to` once due.
struct Direction {
  int from;
  int to;
  struct Chunk {
    Clock::time_point due;
    std::vector<std::uint8_t> bytes;
  };
  // In order of arrival and, as the delay is the same for all chunks, also in order of due time:
  // the front is always the next to send.
  std::deque<Chunk> held;
};

}  // namespace

DelayingProxy::DelayingProxy(unsigned short serverPort, std::chrono::milliseconds delay)
    : serverPort_(serverPort),
      delay_(delay),
      listener_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)),
      wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  auto address = loopbackAddress(0);
  socklen_t length = sizeof address;
  // Binding to port 0 lets the system choose; getsockname() then tells which port it chose.
  // Clients can connect as soon as listen() succeeds, even before the thread accepts.
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 4) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ADD_FAILURE() << "the proxy cannot listen on 127.0.0.1";
  }
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { run(); });
}

DelayingProxy::~DelayingProxy() {
  stop_ = true;
  const std::uint64_t one = 1;
  [[maybe_unused]] const auto written = ::write(wake_, &one, sizeof one);
  thread_.join();
  ::close(listener_);
  ::close(wake_);
}

void DelayingProxy::run() {
  while (!stop_) {
    std::array<pollfd, 2> waiting{{{listener_, POLLIN, 0}, {wake_, POLLIN, 0}}};
    // A wake-up goes back to the loop's condition, which sees stop_.
    if (::poll(waiting.data(), waiting.size(), 100) <= 0 || waiting[1].revents != 0) continue;
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const auto address = loopbackAddress(serverPort_);
    if (::connect(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      ::close(server);
      ::close(client);
      continue;
    }
    noDelay(client);
    noDelay(server);
    // A cut asked for before this connection was set up does not carry over to it.
    cutRequested_ = false;
    std::array<Direction, 2> directions{{{client, server, {}}, {server, client, {}}}};
    bool open = true;
    while (open && !stop_ && !cutRequested_) {
      // At most 100 ms, because cut() sets a flag without waking the poll: an idle connection
      // notices it at the next round.
      auto next = Clock::now() + std::chrono::milliseconds(100);
      for (const auto& direction : directions) {
        if (!direction.held.empty()) next = std::min(next, direction.held.front().due);
      }
      // Rounded up: with 4.2 ms left, waiting 4 would wake too early and spin on zero timeouts
      // until the chunk is due.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now());
      std::array<pollfd, 3> watched{{{client, POLLIN, 0}, {server, POLLIN, 0}, {wake_, POLLIN, 0}}};
      ::poll(watched.data(), watched.size(), static_cast<int>(std::max<long>(left.count(), 0)));
      for (std::size_t d = 0; d < directions.size() && open; ++d) {
        auto& direction = directions[d];
        if ((watched[d].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
          std::array<std::uint8_t, 4096> buffer{};
          const auto count = ::read(direction.from, buffer.data(), buffer.size());
          // The end of either side closes both, and chunks still held are dropped.
          if (count <= 0) {
            open = false;
            break;
          }
          direction.held.push_back(
              {Clock::now() + delay_, {buffer.begin(), buffer.begin() + count}});
        }
        while (!direction.held.empty() && direction.held.front().due <= Clock::now()) {
          auto& bytes = direction.held.front().bytes;
          if (d == 0 && cutAfter_ != 0) {
            // With a limit of 100 and 90 bytes already passed on, a chunk of 25 is shortened to
            // 10, sent, and the connection cut. A chunk that exactly fills the room cuts too.
            // clientBytes_ runs on over connections, so the limit counts from the proxy's start.
            const std::size_t room = cutAfter_ > clientBytes_ ? cutAfter_ - clientBytes_ : 0;
            if (bytes.size() >= room) {
              bytes.resize(room);
              cutRequested_ = true;
            }
          }
          // A short send counts as a broken connection. MSG_NOSIGNAL turns a write to a closed
          // socket into an error instead of a SIGPIPE that would end the test program.
          if (!bytes.empty() && ::send(direction.to, bytes.data(), bytes.size(), MSG_NOSIGNAL) !=
                                    static_cast<ssize_t>(bytes.size())) {
            open = false;
          }
          if (d == 0) clientBytes_ += bytes.size();
          direction.held.pop_front();
          if (cutRequested_) break;
        }
      }
    }
    // A limit serves for one connection; the next runs without one unless it is set again.
    cutAfter_ = 0;
    ::close(server);
    ::close(client);
  }
}

}  // namespace nuv::test
