#pragma once

#include <functional>
#include <string>

#include "link/NUVcomm.h"

namespace nuv::ctl {

// Runs `switchOn`, the exchanges that set up and enable one output (`output`: "motor 1 of
// hub 2"), so that a terminal's signal meanwhile (see InterruptStop) leaves that output
// off: the exchanges are cut short, `switchOff` then disables it with every retransmission,
// and a Failure says how that went ("interrupted; motor 1 of hub 2 is disabled", or "may
// still be enabled" and why). Without a signal it returns once switchOn has run, and the
// output stays enabled, as the command then reports. A hub failure without a signal is
// thrown as it came.
void switchOnUnlessInterrupted(NUVcomm& comm, const std::string& output,
                               const std::function<void()>& switchOn,
                               const std::function<void()>& switchOff);

}  // namespace nuv::ctl
