#pragma once

#include <signal.h>

namespace nuv::py {

// Runs the handler a hook of the module stands in front of, as the kernel would have run
// it. Called from a signal handler: async-signal-safe as long as `handler` is. The default
// action and "ignore" are not handlers: nothing runs for them.
inline void runChainedHandler(const struct sigaction& handler, int signal, siginfo_t* info,
                              void* context) {
  if ((handler.sa_flags & SA_SIGINFO) != 0) {
    if (handler.sa_sigaction != nullptr) handler.sa_sigaction(signal, info, context);
  } else if (handler.sa_handler != SIG_DFL && handler.sa_handler != SIG_IGN) {
    handler.sa_handler(signal);
  }
}

}  // namespace nuv::py
