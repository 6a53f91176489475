#pragma once

namespace nuv::py {

class Bus;

// The module's keep-alive thread. While a watched Bus has a motor or servo enabled on a
// hub, the thread keeps that hub alive at the console's cadence (Bus::keepHubsAlive), so
// that a script sleeping between calls does not lose its outputs to the hub's own guard.
// It never holds the GIL and never calls into Python; it starts with the first watched Bus.
//
// In a forked child the thread is gone and the parent's buses are forgotten: a Bus the
// child opens is watched by a thread of its own.

// Watches `bus` from now on. Needs no GIL.
void watchOutputs(Bus& bus);
// After it returns the thread no longer touches `bus`. Needs no GIL.
void stopWatching(Bus& bus);
// A watched Bus enabled an output: the thread looks at once. Needs no GIL.
void outputsChanged();

}  // namespace nuv::py
