#include "python/Interruption.h"

#include <Python.h>
#include <pybind11/pybind11.h>
#include <pythread.h>
#include <signal.h>

#include <atomic>
#include <thread>

#include "python/ChainedSignalHandler.h"
#include "python/EndingSignals.h"

namespace nuv::py {
namespace {

unsigned long mainThread = 0;
// The Interruptions alive on the main thread: a call made from a callback of another (a
// self-test's on_check) lives inside it. Only the main thread counts them.
int depth = 0;

// Shared with the signal handler. Only the main thread hooks the signals, so one set
// suffices. Python's handler of each hooked signal, by its number.
constexpr int kMaxSignal = 65;
std::atomic<bool> interruptedFlag{false};
std::atomic<NUVcomm*> attachedComm{nullptr};
std::atomic<int> handlersRunning{0};
struct sigaction pythonHandler[kMaxSignal] {};
bool hookedSignal[kMaxSignal] = {};

static_assert(std::atomic<bool>::is_always_lock_free &&
              std::atomic<NUVcomm*>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

void onInterrupt(int signal, siginfo_t* info, void* context) {
  ++handlersRunning;
  interruptedFlag = true;
  if (NUVcomm* comm = attachedComm.load()) comm->cancelExchanges();
  --handlersRunning;
  runChainedHandler(pythonHandler[signal], signal, info, context);
}

bool pythonHandlesInterrupts(const struct sigaction& current) {
  if ((current.sa_flags & SA_SIGINFO) != 0) return current.sa_sigaction != nullptr;
  return current.sa_handler != SIG_DFL && current.sa_handler != SIG_IGN;
}

}  // namespace

void Interruption::recordMainThread() {
  mainThread = pybind11::module_::import("threading")
                   .attr("main_thread")()
                   .attr("ident")
                   .cast<unsigned long>();
}

Interruption::Interruption() {
  if (PyThread_get_thread_ident() != mainThread) return;
  if (depth > 0) {
    // The hook of the call around this one is in place, with Python's handler behind it,
    // and a signal that came already stays noted.
    hooked_ = true;
    ++depth;
    return;
  }
  interruptedFlag = false;
  int count = 0;
  const int* signals = interruptingSignals(count);
  for (int n = 0; n < count; ++n) {
    const int signal = signals[n];
    struct sigaction current {};
    if (::sigaction(signal, nullptr, &current) != 0 || !pythonHandlesInterrupts(current)) {
      continue;
    }
    pythonHandler[signal] = current;
    struct sigaction hook = current;
    hook.sa_flags |= SA_SIGINFO;
    hook.sa_sigaction = onInterrupt;
    hookedSignal[signal] = ::sigaction(signal, &hook, nullptr) == 0;
    hooked_ = hooked_ || hookedSignal[signal];
  }
  if (hooked_) depth = 1;
}

Interruption::~Interruption() {
  if (!hooked_) return;
  stopping();
  if (--depth != 0) return;
  for (int signal = 0; signal < kMaxSignal; ++signal) {
    if (!hookedSignal[signal]) continue;
    ::sigaction(signal, &pythonHandler[signal], nullptr);
    hookedSignal[signal] = false;
  }
}

void Interruption::attach(NUVcomm& comm) {
  if (!hooked_) return;
  attached_ = &comm;
  outer_ = attachedComm.exchange(&comm);
  if (interruptedFlag) comm.cancelExchanges();
}

void Interruption::stopping() {
  if (attached_ == nullptr) return;
  attachedComm = outer_;
  // A handler that read the pointer before it went finishes its cancel first.
  while (handlersRunning.load() != 0) std::this_thread::yield();
  attached_->resumeExchanges();
  // The call around this one goes on: a signal that came meanwhile cuts it short too.
  if (outer_ != nullptr && interruptedFlag) outer_->cancelExchanges();
  attached_ = nullptr;
}

bool Interruption::interrupted() const { return hooked_ && interruptedFlag.load(); }

}  // namespace nuv::py
