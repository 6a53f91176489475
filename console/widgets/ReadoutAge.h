#pragma once

#include <chrono>

class QWidget;

namespace nuv::console {

// Whether a readout shows what is true now. Only the panel touched last is refreshed at
// each tick; every other readout keeps its last value, and shows that it is stale: faded,
// with its age in its tooltip.
using ReadoutClock = std::chrono::steady_clock;

// `readout` has just been refreshed: it shows normally, without the stale tooltip.
void showRefreshed(QWidget& readout);

// `readout` shows a start value, not a reading (a motor's "Current (mA): 0"): it is faded,
// its tooltip saying it was not read yet, until showRefreshed().
void showNotReadYet(QWidget& readout);

// `readout` is no longer a readout (a pin made an output shows what it was set to): it
// shows normally and is left out of markStaleReadouts.
void forgetReadout(QWidget& readout);

// Every readout inside `root` that was refreshed before and not since `since` shows that it
// is stale, its tooltip saying how long ago it was read.
void markStaleReadouts(QWidget& root, ReadoutClock::time_point since);

// Whether `readout` shows that it is stale.
[[nodiscard]] bool readoutIsStale(const QWidget& readout);

}  // namespace nuv::console
