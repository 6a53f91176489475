// InterruptStop on POSIX systems: the signals are blocked and a watcher thread waits for them.
#include <pthread.h>

#include "tools/nuvctl/InterruptStop.h"

namespace nuv::ctl {
namespace {

// Tells the watcher to end; never sent from outside.
constexpr int kWatcherEnd = SIGUSR1;

}  // namespace

InterruptStop::InterruptStop(NUVcomm& comm) : comm_(comm) {
  sigemptyset(&signals_);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, kWatcherEnd}) {
    sigaddset(&signals_, signal);
  }
  pthread_sigmask(SIG_BLOCK, &signals_, &previousMask_);
  watcher_ = std::thread([this] { watch(); });
}

InterruptStop::~InterruptStop() {
  pthread_kill(watcher_.native_handle(), kWatcherEnd);
  watcher_.join();
  pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
}

void InterruptStop::stopping() {
  const std::lock_guard lock(mutex_);
  stopping_ = true;
  comm_.resumeExchanges();
}

void InterruptStop::watch() {
  for (;;) {
    int received = 0;
    if (sigwait(&signals_, &received) != 0 || received == kWatcherEnd) return;
    interrupt();
  }
}

void InterruptStop::interrupt() {
  const std::lock_guard lock(mutex_);
  interrupted_ = true;
  if (!stopping_) comm_.cancelExchanges();
}

}  // namespace nuv::ctl
