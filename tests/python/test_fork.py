"""A Bus belongs to the process that opened it: a forked child cannot use it, and the
child's exit never touches the parent's outputs. A child opens a Bus of its own."""

import multiprocessing
import os
import subprocess
import sys
import time

import pytest

import nuvhub
from conftest import all_off

PAST_THE_GUARD = 3.5


def in_a_child(body):
    """Runs body() in a forked child; its exit status (body's return value)."""
    pid = os.fork()
    if pid == 0:
        code = 99
        try:
            code = body()
        finally:
            os._exit(code)
    _, status = os.waitpid(pid, 0)
    return os.waitstatus_to_exitcode(status)


@pytest.mark.parametrize("call", ["enable", "estop", "discover", "close"])
def test_every_call_in_a_forked_child_raises_port_error(sim, bus, call):
    parent = os.getpid()
    bus.hub(2).motor(0).enable()

    def child():
        try:
            if call == "enable":
                bus.hub(5).servo(1).enable()
            elif call == "estop":
                bus.estop()
            elif call == "discover":
                bus.discover()
            else:
                return 0 if bus.close() == [] and bus.closed else 2
        except nuvhub.PortError as error:
            return 0 if f"opened in process {parent}" in str(error) else 3
        return 1

    assert in_a_child(child) == 0
    assert sim.outputs(2)["motors"][0]
    assert not sim.outputs(5)["servos"][1]
    bus.hub(2).motor(0).set_power(100)  # the parent's Bus works on


# A script forks; the child ends as `ending` says; the parent then waits for good.
FORKING_SCRIPT = """
import os, sys, time
import nuvhub
bus = nuvhub.Bus(sys.argv[1])
bus.hub(2).motor(1).enable()
if os.fork() == 0:
    {ending}
os.wait()
print("child ended", flush=True)
time.sleep(60)
"""


@pytest.mark.parametrize("ending", ["sys.exit(0)", "os._exit(0)", "del bus; sys.exit(0)"])
def test_a_childs_exit_leaves_the_parents_outputs_alone(sim, ending):
    script = FORKING_SCRIPT.format(ending=ending)
    with subprocess.Popen([sys.executable, "-c", script, sim.port], stdout=subprocess.PIPE,
                          text=True) as parent:
        try:
            assert parent.stdout.readline() == "child ended\n"
            assert sim.outputs(2)["motors"][1]
            time.sleep(PAST_THE_GUARD)
            assert sim.outputs(2)["motors"][1], "the parent's keep-alive stopped"
        finally:
            parent.terminate()
    assert all_off(sim, 2)


# A thread of the script is in a call to silent hub 5 when the script forks; the child
# tries the Bus and ends with sys.exit. Says whether the child ended.
FORK_DURING_A_CALL = """
import os, sys, threading, time
import nuvhub
bus = nuvhub.Bus(sys.argv[1])
bus.hub(2).motor(0).enable()
def ask():
    try:
        bus.hub(5).version()
    except nuvhub.Error:
        pass
caller = threading.Thread(target=ask)
caller.start()
time.sleep(0.3)
pid = os.fork()
if pid == 0:
    try:
        bus.hub(2).keep_alive()
    except nuvhub.PortError:
        pass
    sys.exit(0)
deadline = time.monotonic() + 20
while os.waitpid(pid, os.WNOHANG) == (0, 0):
    if time.monotonic() > deadline:
        os.kill(pid, 9)
        print("the child hangs", flush=True)
        break
    time.sleep(0.05)
else:
    print("the child ended", flush=True)
caller.join()
"""


def test_forking_while_another_thread_is_in_a_call_does_not_hang_the_child(sim):
    sim.set_silent(5)
    done = subprocess.run([sys.executable, "-c", FORK_DURING_A_CALL, sim.port],
                          capture_output=True, text=True, timeout=120)
    sim.set_silent(5, False)
    assert done.stdout == "the child ended\n", done.stderr
    assert all_off(sim, 2)


def run_a_motor_in_a_child(port, result):
    with nuvhub.Bus(port) as bus:
        motor = bus.hub(2).motor(3)
        motor.enable()
        time.sleep(PAST_THE_GUARD)  # its own keep-alive thread holds it
        result.put(motor.encoder() is not None)


def test_a_multiprocessing_child_opens_a_bus_of_its_own(sim, bus):
    bus.hub(2).motor(0).enable()
    with nuvhub.Simulator(hubs=[2]) as other:
        context = multiprocessing.get_context("fork")
        result = context.Queue()
        child = context.Process(target=run_a_motor_in_a_child, args=(other.port, result))
        child.start()
        time.sleep(1.5)
        assert other.outputs(2)["motors"][3]
        child.join(timeout=60)
        assert child.exitcode == 0
        assert result.get(timeout=5)
        assert all_off(other, 2)
    assert sim.outputs(2)["motors"][0]
