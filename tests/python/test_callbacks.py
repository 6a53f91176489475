"""Calls made from inside a self-test's on_check callback. Each case runs in a process of its
own, so that a hang or a crash fails the case instead of the suite."""

import subprocess
import sys

import pytest

SAME_BUS = """
import sys, nuvhub
with nuvhub.Simulator(hubs=[2]) as sim, nuvhub.Bus(sim.port) as bus:
    hub = bus.hub(2)
    calls = {
        "current": lambda: hub.motor(0).current(),
        "discover": bus.discover,
        "estop": bus.estop,
        "close": bus.close,
        "closed": lambda: bus.closed,
        "repr": lambda: repr(bus),
    }
    results = []
    try:
        hub.selftest(motors=True, on_check=lambda check: results.append(calls[sys.argv[1]]()))
        print("returned", results[0])
    except RuntimeError as error:
        print("RuntimeError:", error)
    print("off", not any(sim.outputs(2)["motors"] + sim.outputs(2)["servos"]))
    hub.keep_alive()
    print("usable")
"""


def run(script, *arguments):
    done = subprocess.run(
        [sys.executable, "-c", script, *arguments], capture_output=True, text=True, timeout=120
    )
    assert done.returncode == 0, (done.returncode, done.stdout, done.stderr)
    return done.stdout.splitlines()


@pytest.mark.parametrize("call", ["current", "discover", "estop", "close"])
def test_a_call_on_the_bus_under_test_is_refused_and_ends_the_run(call):
    """The self-test holds the bus: the callback's call raises instead of waiting for it
    for ever, the run ends as an E-STOP ends it, and the bus goes on working."""
    printed = run(SAME_BUS, call)
    assert printed[0].startswith("RuntimeError:") and "on_check" in printed[0], printed
    assert printed[1:] == ["off True", "usable"]


@pytest.mark.parametrize("call, answer", [("closed", "False"), ("repr", "<nuvhub.Bus on /dev/")])
def test_the_bus_state_can_be_read(call, answer):
    printed = run(SAME_BUS, call)
    assert printed[0].startswith("returned " + answer), printed
    assert printed[1:] == ["off True", "usable"]


def test_another_bus_can_be_used_and_ctrl_c_still_cuts_its_calls_short():
    """Calls on a second Bus nest inside the first one's: afterwards Ctrl-C must still cut a
    call waiting for a silent hub short, before its four transmissions, and Python's own
    handler must raise KeyboardInterrupt."""
    script = """
import os, signal, threading, time, nuvhub

def sent(sim):
    return [r for r in sim.wire_log() if r["name"] == "ReadVersionString"]

def interrupt_once_sent(sim):
    deadline = time.monotonic() + 10
    while not sent(sim) and time.monotonic() < deadline:
        time.sleep(0.01)
    os.kill(os.getpid(), signal.SIGINT)

with nuvhub.Simulator(hubs=[2]) as a, nuvhub.Simulator(hubs=[2]) as b:
    with nuvhub.Bus(a.port) as bus_a, nuvhub.Bus(b.port) as bus_b:
        versions = []
        bus_a.hub(2).selftest(on_check=lambda check: versions.append(bus_b.hub(2).version()))
        print("versions", len(versions) > 0)
        b.set_silent(2)
        b.clear_wire_log()
        threading.Thread(target=interrupt_once_sent, args=(b,)).start()
        try:
            bus_b.hub(2).version()
        except KeyboardInterrupt:
            print("interrupted, cut short", len(sent(b)) < 4)
        b.set_silent(2, False)
"""
    assert run(script) == ["versions True", "interrupted, cut short True"]
