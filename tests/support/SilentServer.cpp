/*
 * Listens without ever calling accept(): the kernel completes the TCP handshake by itself, so a
 * client connects and then waits for an answer. A background thread closes the socket after the
 * time limit unless hangUp() did so earlier. The mutex guards socket_, whose -1 is also the
 * condition that wakes the thread.
 */
#include "tests/support/SilentServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

#include "tests/support/Loopback.h"

namespace nuv::test {
namespace {

// How long a client blocked by the server may wait before the server hangs up by itself.
constexpr std::chrono::seconds kBackstop{30};

}  // namespace

SilentServer::SilentServer() {
  socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
  auto address = loopbackAddress(0);
  socklen_t length = sizeof address;
  if (socket_ < 0 || ::bind(socket_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::listen(socket_, 8) != 0 ||
      ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (socket_ >= 0) ::close(socket_);
    throw std::runtime_error("the silent server cannot listen on 127.0.0.1");
  }
  port_ = ntohs(address.sin_port);
  backstop_ = std::thread([this] {
    std::unique_lock lock(mutex_);
    wake_.wait_for(lock, kBackstop, [this] { return socket_ < 0; });
    // hangUp() locks the same mutex, which is not recursive, so holding it here would deadlock.
    lock.unlock();
    hangUp();
  });
}

SilentServer::~SilentServer() {
  // Wakes the thread, so that join() need not wait out the limit.
  hangUp();
  backstop_.join();
}

// To libpq a connect_timeout of 0 means no limit.
std::string SilentServer::url() const { return name() + "?connect_timeout=0"; }

std::string SilentServer::name() const {
  return "postgresql://bench@127.0.0.1:" + std::to_string(port_) + "/nuv";
}

void SilentServer::hangUp() {
  const std::lock_guard lock(mutex_);
  // Both the thread and the destructor come here, so a second call must not close the descriptor
  // again.
  if (socket_ < 0) return;
  ::close(socket_);
  socket_ = -1;
  wake_.notify_all();
}

bool SilentServer::hungUp() const {
  const std::lock_guard lock(mutex_);
  return socket_ < 0;
}

}  // namespace nuv::test
