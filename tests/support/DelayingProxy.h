#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <thread>

namespace nuv::test {

// A TCP proxy on 127.0.0.1 between a client and a server that holds every chunk of bytes
// `delay` before passing it on, each way (so it adds two delays to a round trip): a slow
// network in a test. One connection at a time; cut() drops it as a failing network would.
class DelayingProxy {
 public:
  DelayingProxy(unsigned short serverPort, std::chrono::milliseconds delay);
  ~DelayingProxy();
  DelayingProxy(const DelayingProxy&) = delete;
  DelayingProxy& operator=(const DelayingProxy&) = delete;

  [[nodiscard]] unsigned short port() const { return port_; }
  // Closes the connection in both directions now; later connections are served again.
  void cut() { cutRequested_ = true; }
  // Cuts the connection once this many bytes have gone from the client to the server.
  void cutAfterClientBytes(std::size_t count) { cutAfter_ = count; }
  // Bytes passed on from the client to the server, over every connection.
  [[nodiscard]] std::size_t clientBytes() const { return clientBytes_; }

 private:
  void run();

  unsigned short serverPort_;
  std::chrono::milliseconds delay_;
  int listener_ = -1;
  int wake_ = -1;
  unsigned short port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<bool> cutRequested_{false};
  std::atomic<std::size_t> cutAfter_{0};  // 0: never
  std::atomic<std::size_t> clientBytes_{0};
  std::thread thread_;
};

}  // namespace nuv::test
