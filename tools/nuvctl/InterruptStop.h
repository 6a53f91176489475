#pragma once

#ifndef _WIN32
#include <signal.h>
#endif

#include <atomic>
#include <mutex>
#include <thread>

#include "link/NUVcomm.h"

namespace nuv::ctl {

// While it lives, the signals that end a program from a terminal (Ctrl-C's SIGINT,
// SIGTERM, SIGHUP when the terminal closes, SIGQUIT) do what the console's E-STOP does to
// the work in progress: they cut the exchanges of `comm` short (cancelExchanges) instead
// of ending the program, so it can stop the hub before it exits. Once the command calls
// stopping(), signals no longer cut anything: the stop runs to its end, however often the
// user presses Ctrl-C. Make it before any other thread starts: the signals are blocked in
// the threads made after it. On Windows the console's Ctrl-C, Ctrl-Break and close events
// take the signals' place (one InterruptStop at a time).
class InterruptStop {
 public:
  explicit InterruptStop(NUVcomm& comm);
  ~InterruptStop();
  InterruptStop(const InterruptStop&) = delete;
  InterruptStop& operator=(const InterruptStop&) = delete;

  // Whether a signal came, before stopping() or after.
  [[nodiscard]] bool interrupted() const { return interrupted_; }
  // The command now stops what it enabled: the exchanges resume, and stay uncut.
  void stopping();

 private:
  // A signal came: cuts the exchanges short unless the command is stopping.
  void interrupt();

  NUVcomm& comm_;
  std::atomic<bool> interrupted_{false};
  std::mutex mutex_;       // orders a signal's cancelExchanges against stopping()
  bool stopping_ = false;  // guarded by mutex_
#ifdef _WIN32
  static int __stdcall onConsoleEvent(unsigned long event);
#else
  void watch();

  sigset_t signals_;
  sigset_t previousMask_;
  std::thread watcher_;
#endif
};

}  // namespace nuv::ctl
