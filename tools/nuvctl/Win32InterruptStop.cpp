// InterruptStop on Windows: a console control handler in place of the signal watcher.
#include <windows.h>

#include <atomic>

#include "tools/nuvctl/InterruptStop.h"

namespace nuv::ctl {
namespace {

std::atomic<InterruptStop*> current{nullptr};

}  // namespace

InterruptStop::InterruptStop(NUVcomm& comm) : comm_(comm) {
  current = this;
  ::SetConsoleCtrlHandler(&InterruptStop::onConsoleEvent, TRUE);
}

InterruptStop::~InterruptStop() {
  ::SetConsoleCtrlHandler(&InterruptStop::onConsoleEvent, FALSE);
  current = nullptr;
}

void InterruptStop::stopping() {
  const std::lock_guard lock(mutex_);
  stopping_ = true;
  comm_.resumeExchanges();
}

void InterruptStop::interrupt() {
  const std::lock_guard lock(mutex_);
  interrupted_ = true;
  if (!stopping_) comm_.cancelExchanges();
}

// Runs on a thread the system makes for the event. Handled, so the program goes on to stop
// the hub (a closing console window still ends the program once the handler returns).
int __stdcall InterruptStop::onConsoleEvent(unsigned long event) {
  InterruptStop* stop = current;
  if (stop == nullptr || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) return FALSE;
  stop->interrupt();
  return TRUE;
}

}  // namespace nuv::ctl
