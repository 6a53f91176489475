#pragma once

#include <pybind11/pybind11.h>

namespace nuv::py {

// SIGTERM, SIGHUP and SIGQUIT end a process at once by default: no with-block ends, nothing
// switches a motor off. When the first Bus opens on the main thread, those of them that
// still have their default action are made to end the script as Ctrl-C does: they raise
// nuvhub.Terminated (a BaseException, as KeyboardInterrupt) in the main thread, a call in
// flight is cut short, the Bus closes and switches off, and once Python has finished the
// process ends by that signal (its usual exit status). Python's own SIGINT handler is
// wrapped in one that also stops the nudges (EndingSignals.cpp) before it raises
// KeyboardInterrupt. A handler the script set itself is left alone;
// nuvhub.leave_signals_alone() opts out.

// Adds Terminated and leave_signals_alone() to `module`.
void bindEndingSignals(pybind11::module_& module);
// Called with the GIL by every Bus as it opens; acts once, on the main thread.
void takeOverEndingSignals();
// The signals an Interruption cuts a call short on: SIGINT and those taken over.
const int* interruptingSignals(int& count);
// Once Python has finished, the process ends by `signal` (at most one is kept: the
// first). For a Ctrl-C that came while the Bus switched off at exit.
void endBySignalAtExit(int signal);
// The signal whose exception `error` is: SIGINT for KeyboardInterrupt, the signal of a
// Terminated; 0 for any other.
int signalOf(const pybind11::error_already_set& error);
// At interpreter exit, with the GIL: a Terminated that ended the script ends the process
// by its signal once Python has finished.
void noteHowTheScriptEnded();

}  // namespace nuv::py
