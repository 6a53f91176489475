#include "python/EndingSignals.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <string>

#include "python/ChainedSignalHandler.h"

namespace nuv::py {
namespace {

namespace pyb = pybind11;

constexpr std::array kEndingSignals{SIGTERM, SIGHUP, SIGQUIT};
constexpr std::array kInterrupting{SIGINT, SIGTERM, SIGHUP, SIGQUIT};

PyObject* terminatedType = nullptr;
bool decided = false;  // taken over, or left alone: the module does not look again
std::atomic<int> endingSignal{0};
// The names of the handlers nuvhub installs, by which it knows its own.
constexpr const char* kHandlerName = "nuvhub_ending";
constexpr const char* kInterruptHandlerName = "nuvhub_interrupt";

// CPython acts on a signal when its main thread next looks between two bytecodes or comes
// back from an interrupted system call. One that lands after that look and before the main
// thread falls asleep (time.sleep(), a blocking read) would wait for the end of the sleep.
// So from the signal until the script's handler runs (nuvhub's own, for the ending signals
// and for SIGINT), the main thread is nudged every kNudgeIntervalNs by SIGRTMAX, whose
// handler does nothing: the sleep is interrupted, and Python runs the pending handler.
constexpr long kNudgeIntervalNs = 50'000'000;
timer_t nudgeTimer{};
bool nudging = false;  // the timer and SIGRTMAX's handler are in place
struct sigaction pythonsEndingHandler[NSIG] {};

void armNudges(bool on) {
  if (!nudging) return;
  const long interval = on ? kNudgeIntervalNs : 0;
  const itimerspec period{.it_interval = {0, interval}, .it_value = {0, interval}};
  ::timer_settime(nudgeTimer, 0, &period, nullptr);
}

void onEndingSignal(int signal, siginfo_t* info, void* context) {
  runChainedHandler(pythonsEndingHandler[signal], signal, info, context);
  armNudges(true);  // timer_settime() is async-signal-safe
}

// Sets up the nudges to this, the main, thread; without a free real-time signal there are none.
void prepareNudges() {
  const int nudge = SIGRTMAX;
  struct sigaction current {};
  if (::sigaction(nudge, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) return;
  struct sigaction nothing {};
  nothing.sa_handler = [](int) {};
  sigemptyset(&nothing.sa_mask);  // and no SA_RESTART: the sleep must be interrupted
  if (::sigaction(nudge, &nothing, nullptr) != 0) return;
  sigevent toThisThread{};
  toThisThread.sigev_notify = SIGEV_THREAD_ID;
  toThisThread.sigev_signo = nudge;
  toThisThread._sigev_un._tid = ::gettid();
  nudging = ::timer_create(CLOCK_MONOTONIC, &toThisThread, &nudgeTimer) == 0;
}

// Puts onEndingSignal() in front of Python's own handler of `signal`.
void nudgeOn(int signal) {
  struct sigaction python {};
  if (::sigaction(signal, nullptr, &python) != 0) return;
  pythonsEndingHandler[signal] = python;
  struct sigaction hook = python;
  hook.sa_flags |= SA_SIGINFO;
  hook.sa_sigaction = onEndingSignal;
  ::sigaction(signal, &hook, nullptr);
}

// Runs after Python has finished (an atexit() of the C library).
void endByTheSignal() {
  const int signal = endingSignal.load();
  if (signal == 0) return;
  ::signal(signal, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal);
}

const char* nameOf(int signal) {
  switch (signal) {
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    case SIGQUIT:
      return "SIGQUIT";
    default:
      return "a signal";
  }
}

// Python's own SIGINT handler, once the nudges have stopped: KeyboardInterrupt.
void raiseInterrupt(int signal, const pyb::object& frame) {
  armNudges(false);
  pyb::module_::import("signal").attr("default_int_handler")(signal, frame);
}

void raiseTerminated(int signal, const pyb::object& /*frame*/) {
  armNudges(false);
  pyb::object instance = pyb::reinterpret_borrow<pyb::object>(terminatedType)(
      std::string(nameOf(signal)) + ": the script ends as on Ctrl-C; the process then ends by it");
  instance.attr("signal") = signal;
  PyErr_SetObject(terminatedType, instance.ptr());
  throw pyb::error_already_set();
}

}  // namespace

void bindEndingSignals(pyb::module_& module) {
  terminatedType = PyErr_NewExceptionWithDoc(
      "nuvhub.Terminated",
      "The script got SIGTERM, SIGHUP or SIGQUIT. Like KeyboardInterrupt it ends the script "
      "(every Bus switches off what it enabled); once Python has finished, the process ends "
      "by that signal, with its usual exit status. .signal is its number. Raised only for a "
      "signal whose action nuvhub took over (nuvhub.leave_signals_alone()).",
      PyExc_BaseException, nullptr);
  if (terminatedType == nullptr) throw pyb::error_already_set();
  module.add_object("Terminated", pyb::handle(terminatedType));
  module.def(
      "leave_signals_alone",
      [] {
        const auto signalModule = pyb::module_::import("signal");
        // Taken over already: the default actions come back.
        const auto isNuvhubs = [&](int signal, const char* name) {
          const auto current = signalModule.attr("getsignal")(signal);
          return pyb::hasattr(current, "__name__") &&
                 pyb::str(current.attr("__name__")).cast<std::string>() == name;
        };
        for (const int signal : kEndingSignals) {
          if (isNuvhubs(signal, kHandlerName)) {
            signalModule.attr("signal")(signal, signalModule.attr("SIG_DFL"));
          }
        }
        if (isNuvhubs(SIGINT, kInterruptHandlerName)) {
          signalModule.attr("signal")(SIGINT, signalModule.attr("default_int_handler"));
        }
        decided = true;
      },
      "Leaves SIGTERM, SIGHUP and SIGQUIT as they are: with their default action they end "
      "the process at once, and the hubs' own guard cuts the outputs within its timeout. "
      "SIGINT keeps Python's own handler. Call it before the first Bus opens, or afterwards "
      "to give the signals back.");
  std::atexit(endByTheSignal);
}

void takeOverEndingSignals() {
  if (decided) return;
  const auto threading = pyb::module_::import("threading");
  if (!threading.attr("current_thread")().is(threading.attr("main_thread")())) return;
  decided = true;
  const auto signalModule = pyb::module_::import("signal");
  const auto handler = pyb::cpp_function(&raiseTerminated, pyb::name(kHandlerName));
  prepareNudges();
  for (const int signal : kEndingSignals) {
    if (signalModule.attr("getsignal")(signal).is(signalModule.attr("SIG_DFL"))) {
      signalModule.attr("signal")(signal, handler);
      nudgeOn(signal);
    }
  }
  // Python's KeyboardInterrupt still, in a handler that stops the nudges first.
  if (signalModule.attr("getsignal")(SIGINT).is(signalModule.attr("default_int_handler"))) {
    signalModule.attr("signal")(
        SIGINT, pyb::cpp_function(&raiseInterrupt, pyb::name(kInterruptHandlerName)));
    nudgeOn(SIGINT);
  }
}

const int* interruptingSignals(int& count) {
  count = static_cast<int>(kInterrupting.size());
  return kInterrupting.data();
}

void endBySignalAtExit(int signal) {
  int none = 0;
  endingSignal.compare_exchange_strong(none, signal);
}

int signalOf(const pyb::error_already_set& error) {
  if (error.matches(PyExc_KeyboardInterrupt)) return SIGINT;
  if (error.matches(terminatedType)) return error.value().attr("signal").cast<int>();
  return 0;
}

void noteHowTheScriptEnded() {
  const auto sys = pyb::module_::import("sys");
  if (!pyb::hasattr(sys, "last_value")) return;
  const pyb::object last = sys.attr("last_value");
  if (PyObject_IsInstance(last.ptr(), terminatedType) == 1) {
    endBySignalAtExit(last.attr("signal").cast<int>());
  }
}

}  // namespace nuv::py
