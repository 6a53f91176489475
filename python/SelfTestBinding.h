/*
 * Declares the call behind Hub.selftest and holds its help text. The call checks its arguments and
 * the history database first, then runs the test while holding the hub's Bus, passing each
 * finished check to the callback. The report crosses back as JSON text and becomes a dict once the
 * Bus is released. An exception from the callback is kept until the hub has been stopped and the
 * run recorded, and only then raised.
 */
#pragma once

#include <pybind11/pybind11.h>

#include "python/Bindings.h"
#include "python/Handles.h"

namespace nuv::py {

// The text restates rules enforced elsewhere: optionsOf refuses power 0 and anything outside
// -32768 to 32767, so a change there needs one here. Adjacent literals join without a separator,
// which is why the pieces carry their own trailing spaces and line breaks.
inline constexpr const char* kSelfTestDoc =
    "Runs the self-test on this hub and returns its report as a dict, the JSON of nuvctl "
    "selftest --json: schema, software, hub, firmware, date, station, operator, bridgeSerial, "
    "motors, stoppedByEmergencyStop, "
    "outputsMayBeEnabled, verdict ('PASS', 'FAIL' or 'INCOMPLETE'), counts and checks (each "
    "{'name', 'verdict', 'measured', 'limits', 'detail'}).\n\n"
    "Every servo moves to its centre (1500 µs) for a moment; with motors=True every motor "
    "also turns for 1 s at `power` (-32768 to 32767, not 0; the sign is the direction): free "
    "them first. `limits` replaces default limits by name, as a dict such as "
    "{'battery': {'min': 10500, 'max': 14800}} or the path of such a JSON file. "
    "`on_check(check)` is called with each check's dict as it ends; the self-test holds this "
    "Bus meanwhile, so a call on it from on_check raises RuntimeError (other Buses may be "
    "used), and an exception out of on_check ends the test as E-STOP does and is raised.\n\n"
    "The run is kept in the self-test history as nuvctl selftest keeps its runs (the same "
    "record with station, operator and the bridge's serial number; NUV_HISTORY_DB, else the "
    "user's own file; an outbox while a server cannot take it; NUV_STATION and NUV_OPERATOR "
    "name the bench), unless keep_in_history=False. A history database no run could be kept "
    "in raises ValueError before the test runs; a run kept nowhere is warned of "
    "(nuvhub.HistoryWarning) and its report gets 'kept': False and 'notKeptReason', as "
    "nuvctl's does.\n\n"
    "Hub failures are findings in the report, not exceptions. A switch-off the hub did not "
    "confirm, and Ctrl-C (which ends the test at once and raises KeyboardInterrupt), stop "
    "every motor and servo of the hub as E-STOP does before the call returns.";

// Hub.selftest(motors=False, power=8000, limits=None, on_check=None, keep_in_history=True).
pybind11::dict runHubSelfTest(const HubHandle& hub, bool motors, const Integer& power,
                              const pybind11::object& limits, const pybind11::object& onCheck,
                              bool keepInHistoryToo);

}  // namespace nuv::py
