/*
 * Blocks SIGINT and SIGTERM and has a watcher thread collect them with sigwait, so that each one
 * cancels the exchanges of the NUVcomm instead of ending the program.
 */
#include "tools/nuvctl/InterruptStop.h"

#include <pthread.h>

namespace nuv::ctl {
namespace {

// Tells the watcher to end; never sent from outside.
constexpr int kWatcherEnd = SIGUSR1;

}  // namespace

InterruptStop::InterruptStop(NUVcomm& comm) {
  sigemptyset(&signals_);
  sigaddset(&signals_, SIGINT);
  sigaddset(&signals_, SIGTERM);
  sigaddset(&signals_, kWatcherEnd);
  pthread_sigmask(SIG_BLOCK, &signals_, &previousMask_);
  // Started after the mask is set: the thread inherits it, and sigwait needs its signals blocked.
  watcher_ = std::thread([this, &comm] { watch(comm); });
}

InterruptStop::~InterruptStop() {
  pthread_kill(watcher_.native_handle(), kWatcherEnd);
  watcher_.join();
  pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
}

void InterruptStop::watch(NUVcomm& comm) {
  for (;;) {
    int received = 0;
    if (sigwait(&signals_, &received) != 0 || received == kWatcherEnd) return;
    interrupted_ = true;
    comm.cancelExchanges();
  }
}

}  // namespace nuv::ctl
