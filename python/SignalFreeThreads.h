#pragma once

#include <pthread.h>
#include <signal.h>

#include <type_traits>

namespace nuv::py {

// Runs `start()`, which starts threads of the module (the keep-alive thread, a simulated
// chain's), with every signal blocked, so that those threads inherit a mask that blocks
// them. Otherwise the kernel may hand a SIGINT or SIGTERM meant for the script to one of
// them, and Python's main thread, asleep in time.sleep(), would not wake to act on it.
template <class Start>
auto withSignalsBlocked(Start start) -> std::invoke_result_t<Start> {
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &previous);
  struct Restore {
    sigset_t& mask;
    ~Restore() { pthread_sigmask(SIG_SETMASK, &mask, nullptr); }
  } restore{previous};
  return start();
}

}  // namespace nuv::py
