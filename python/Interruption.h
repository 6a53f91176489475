#pragma once

#include <chrono>

#include "link/NUVcomm.h"

namespace nuv::py {

// Ctrl-C (and the ending signals nuvhub took over, EndingSignals.h) during a call on
// Python's main thread. Python itself only notes a SIGINT and acts
// on it between bytecodes, which a call blocked on a silent hub does not reach for seconds.
// While an Interruption lives on the main thread, SIGINT is also noted here and cuts the
// exchanges of the attached NUVcomm short (cancelExchanges), after Python's own handler has
// noted it; once the call is back, Python raises KeyboardInterrupt as usual.
//
// On other threads, and when Python does not handle SIGINT itself (SIG_IGN, SIG_DFL), it
// does nothing: Python delivers signals to the main thread only. Interruptions nest (a call
// on another Bus from a callback of a call): the innermost attached NUVcomm is cut short.
class Interruption {
 public:
  // How often a call waiting for the link looks whether it was interrupted.
  static constexpr std::chrono::milliseconds kPollInterval{20};

  // Records the main thread; called once at import, with the GIL.
  static void recordMainThread();

  // Needs no GIL.
  Interruption();
  ~Interruption();
  Interruption(const Interruption&) = delete;
  Interruption& operator=(const Interruption&) = delete;

  // From now on a SIGINT cancels the exchanges of `comm`, and cancels them at once if one
  // came already. The caller owns the link then.
  void attach(NUVcomm& comm);
  // The call now stops what it started: signals no longer cancel anything, and the
  // exchanges of the attached NUVcomm resume (so the stop gets all its retransmissions).
  void stopping();
  [[nodiscard]] bool interrupted() const;

 private:
  bool hooked_ = false;
  NUVcomm* attached_ = nullptr;
  NUVcomm* outer_ = nullptr;  // attached by the Interruption around this one
};

}  // namespace nuv::py
