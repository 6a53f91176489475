#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace nuv::test {

// A database server that takes the TCP connection and never says a word: a socket listening on
// 127.0.0.1 that accepts nothing, so a client's connection waits in its queue until the server
// hangs up (the queued connections are then reset). It hangs up by itself after a few tens of
// seconds, so that a client blocked by it ends rather than holding the test for ever.
class SilentServer {
 public:
  SilentServer();
  ~SilentServer();
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;

  // A postgresql:// URL of this server, which waits for it as long as it takes.
  [[nodiscard]] std::string url() const;
  // The URL as the history names it (without its parameters).
  [[nodiscard]] std::string name() const;
  // Stops listening and resets the connections waiting.
  void hangUp();
  // Whether hangUp() was called or the server hung up by itself.
  [[nodiscard]] bool hungUp() const;

 private:
  int port_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  int socket_ = -1;  // -1 once hung up
  std::thread backstop_;
};

}  // namespace nuv::test
