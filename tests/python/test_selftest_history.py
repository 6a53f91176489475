"""Hub.selftest() keeps its run in the self-test history as nuvctl selftest does."""

import json
import os
import signal
import sqlite3
import subprocess
import sys
import time
import warnings

import pytest

import nuvhub
from conftest import all_off, sent

NUVCTL = os.environ.get("NUVCTL")


def kept_runs(history):
    """(station, operator_name, bridge_serial, hub_address, verdict) of each run kept."""
    if not history.exists():
        return []
    with sqlite3.connect(history) as db:
        return db.execute("SELECT station, operator_name, bridge_serial, hub_address, verdict "
                          "FROM runs ORDER BY started_at").fetchall()


# A motor self-test that prints each check's name as it ends and says when Ctrl-C ended it.
INTERRUPTED = """
import sys
import nuvhub
bus = nuvhub.Bus(sys.argv[1])
try:
    bus.hub(2).selftest(motors=True, on_check=lambda check: print(check["name"], flush=True))
except KeyboardInterrupt:
    print("interrupted", flush=True)
"""


def nuvctl_history(*arguments):
    printed = subprocess.run([NUVCTL, "history", "--json", *arguments], check=True,
                             capture_output=True, text=True, timeout=60).stdout
    return [json.loads(line) for line in printed.splitlines()]


def nuvctl_record(run_id):
    printed = subprocess.run([NUVCTL, "history", "show", run_id, "--json"], check=True,
                             capture_output=True, text=True, timeout=60).stdout
    return json.loads(printed)


def test_a_selftest_is_kept_in_the_default_history_with_its_bench(sim, bus, own_history,
                                                                  monkeypatch):
    monkeypatch.setenv("NUV_STATION", "bench-3")
    monkeypatch.setenv("NUV_OPERATOR", "ana")
    with warnings.catch_warnings():
        warnings.simplefilter("error", nuvhub.HistoryWarning)
        report = bus.hub(2).selftest()
    # The simulated chain's port is listed as a hub port of its own bridge serial number.
    bridge = {port.path: port.serial for port in nuvhub.ports()}[sim.port]
    assert (report["station"], report["operator"], report["bridgeSerial"]) == ("bench-3", "ana",
                                                                               bridge)
    assert "kept" not in report, "a kept run's report is as it always was"
    assert kept_runs(own_history) == [("bench-3", "ana", bridge, 2, report["verdict"])]
    if NUVCTL and os.path.exists(NUVCTL):
        # nuvctl finds it where it keeps its own, and keeps its own run with the same fields.
        bus.close()  # one program at a time on the port
        subprocess.run([NUVCTL, "--port", sim.port, "selftest", "2"], check=True,
                       capture_output=True, timeout=120)
        theirs, ours = [nuvctl_record(run["id"]) for run in nuvctl_history()]
        assert list(theirs) == list(ours)
        assert [(c["name"], c["verdict"]) for c in ours["checks"]] == \
            [(c["name"], c["verdict"]) for c in theirs["checks"]]
        # All but the run's own id and times and the bridge (nuvctl lists the real ports).
        for field in set(ours) - {"id", "startedAt", "endedAt", "bridgeSerial", "checks"}:
            assert ours[field] == theirs[field], field


def test_keep_in_history_false_keeps_nothing(bus, own_history):
    report = bus.hub(2).selftest(keep_in_history=False)
    assert report["verdict"] == "PASS"
    assert kept_runs(own_history) == []


def test_a_run_kept_nowhere_is_warned_of_and_its_report_says_so(sim, bus, tmp_path, monkeypatch):
    (tmp_path / "plain-file").write_text("not a folder")
    monkeypatch.setenv("NUV_HISTORY_DB", str(tmp_path / "plain-file" / "history.sqlite"))
    with pytest.warns(nuvhub.HistoryWarning, match="was not kept"):
        report = bus.hub(2).selftest()
    assert report["verdict"] == "PASS", "the hub's result is still told"
    assert report["kept"] is False
    assert report["notKeptReason"]
    assert all_off(sim, 2)


@pytest.mark.parametrize("database", ["ftp://bench/history", ":memory:"])
def test_a_history_no_run_could_be_kept_in_is_refused_before_the_test(sim, bus, database,
                                                                       monkeypatch):
    monkeypatch.setenv("NUV_HISTORY_DB", database)
    sim.clear_wire_log()
    with pytest.raises(ValueError, match="history database.*keep_in_history=False"):
        bus.hub(2).selftest()
    assert [r["name"] for r in sent(sim) if r["name"] != "KeepAlive"] == [], "nothing was sent"
    assert bus.hub(2).selftest(keep_in_history=False)["verdict"] == "PASS"


def test_a_run_cut_short_by_ctrl_c_is_kept_as_interrupted(sim, own_history):
    child = subprocess.Popen([sys.executable, "-c", INTERRUPTED, sim.port],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    for line in child.stdout:
        if line == "IMU\n":  # the motors come next, each turning for a second
            break
    time.sleep(0.3)
    child.send_signal(signal.SIGINT)
    out, errors = child.communicate(timeout=60)
    assert out.endswith("interrupted\n"), errors
    with sqlite3.connect(own_history) as db:
        assert db.execute("SELECT ended_by, motors_run FROM runs").fetchall() == [("interrupt", 1)]
    assert all_off(sim, 2)
