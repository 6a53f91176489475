#pragma once

#include <signal.h>

#include <atomic>
#include <thread>

#include "link/NUVcomm.h"

namespace nuv::ctl {

// While it lives, Ctrl-C (SIGINT) and SIGTERM do what the console's E-STOP does to the
// work in progress: they cut the exchanges of `comm` short (cancelExchanges) instead of
// ending the program, so it can stop the hub before it exits. Make it before any other
// thread starts: the signals are blocked in the threads made after it.
class InterruptStop {
 public:
  explicit InterruptStop(NUVcomm& comm);
  ~InterruptStop();
  InterruptStop(const InterruptStop&) = delete;
  InterruptStop& operator=(const InterruptStop&) = delete;

  [[nodiscard]] bool interrupted() const { return interrupted_; }

 private:
  void watch(NUVcomm& comm);

  sigset_t signals_;
  sigset_t previousMask_;
  std::atomic<bool> interrupted_{false};
  std::thread watcher_;
};

}  // namespace nuv::ctl
