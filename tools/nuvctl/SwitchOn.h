#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "link/NUVcomm.h"

namespace nuv::ctl {

// --hold: after switching an output on, keep its hub alive (a KeepAlive at the console's
// cadence) for `duration`, or until a signal when unset, then switch the output off.
struct Hold {
  std::uint8_t hub = 0;
  std::optional<std::chrono::milliseconds> duration;
};

// Runs `switchOn`, the exchanges that set up and enable one output (`output`: "motor 1 of
// hub 2"), so that a terminal's signal meanwhile (see InterruptStop) leaves that output
// off: the exchanges are cut short, `switchOff` then disables it with every retransmission,
// and a Failure says how that went ("interrupted; motor 1 of hub 2 is disabled", or "may
// still be enabled" and why). Without a signal and without `hold` it returns once switchOn
// has run, and the output stays enabled until the hub's own guard cuts it, as the command
// then reports. With `hold`, it keeps the hub alive that long and returns once switchOff
// has confirmed the disable (a signal during a hold of a given length ends it early as
// above; one during a hold until a signal is its normal end). A hub whose status says that
// its guard cut the output during the hold fails the command. A hub failure without a
// signal is thrown as it came.
void switchOnUnlessInterrupted(NUVcomm& comm, const std::string& output,
                               const std::function<void()>& switchOn,
                               const std::function<void()>& switchOff,
                               const std::optional<Hold>& hold = std::nullopt);

}  // namespace nuv::ctl
