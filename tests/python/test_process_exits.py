"""Every way a script's process can end, tried on a script in a process of its own against
the simulated hubs' own output state: what nuvhub can act on switches the outputs off and
names what it could not; what it cannot act on (SIGKILL, os._exit) is left to the hubs'
guard, which cuts the outputs once the keep-alive thread is gone."""

import signal
import subprocess
import sys
import time

import pytest

from conftest import all_off

# The simulated hubs' guard, and a little more for the kill to land.
GUARD_S = 2.5
AFTER_A_KILL_S = GUARD_S + 0.5

# Enables a motor of hub 2 and a servo of hub 5, says so, then does what argv[2] says.
SCRIPT = """
import os, signal, sys, time
import nuvhub
bus = nuvhub.Bus(sys.argv[1])
bus.hub(2).motor(1).set_power(6000)
bus.hub(2).motor(1).enable()
bus.hub(5).servo(0).enable()
{prepare}
print("on", flush=True)
{then}
"""


def start(sim, then="time.sleep(60)", prepare=""):
    """The script, once its outputs are on; a `then` that reads a line of its input waits
    there for the test (go())."""
    child = subprocess.Popen(
        [sys.executable, "-c", SCRIPT.format(prepare=prepare, then=then), sim.port],
        stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    assert child.stdout.readline() == "on\n", child.communicate(timeout=30)
    assert sim.outputs(2)["motors"][1] and sim.outputs(5)["servos"][0]
    return child


def go(child):
    child.stdin.write("go\n")
    child.stdin.flush()


def wait_for_the_disable_of_hub_5(sim, child):
    """Until the switch-off's first disable went to (silent) hub 5."""
    def disabling(record):
        # The last byte before the checksum is the enable field.
        return (record["name"] == "SetServoEnable" and record["destination"] == 5
                and record["bytes"].split()[-2] == "00")
    deadline = time.monotonic() + 30
    while not any(disabling(r) for r in sim.wire_log()):
        assert child.poll() is None and time.monotonic() < deadline
        time.sleep(0.01)


def wait_all_off(sim, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if all_off(sim, 2) and all_off(sim, 5):
            return True
        time.sleep(0.05)
    return all_off(sim, 2) and all_off(sim, 5)


@pytest.mark.parametrize("name", ["SIGTERM", "SIGHUP", "SIGQUIT"])
def test_an_ending_signal_switches_off_then_ends_the_process_by_it(sim, name):
    number = getattr(signal, name)
    child = start(sim)
    child.send_signal(number)
    _, errors = child.communicate(timeout=60)
    assert child.returncode == -number, errors
    assert all_off(sim, 2) and all_off(sim, 5)


@pytest.mark.parametrize("number", [signal.SIGHUP, signal.SIGINT], ids=["sighup", "sigint"])
def test_an_ending_signal_just_before_a_sleep_ends_the_script_at_once(sim, number):
    # The signal lands as the script goes from a read to time.sleep(): between Python's
    # last look for signals and the sleep itself, some of the time.
    for attempt in range(8):
        child = start(sim, then="sys.stdin.readline()\ntime.sleep(60)")
        go(child)
        child.send_signal(number)
        try:
            child.communicate(timeout=20)
        except subprocess.TimeoutExpired:
            child.kill()
            child.communicate()
            pytest.fail(f"attempt {attempt}: the script slept on after {number.name}")
        assert child.returncode == -number
        assert all_off(sim, 2) and all_off(sim, 5)


def test_an_ending_signal_names_the_hub_it_could_not_switch_off(sim):
    child = start(sim)
    sim.set_silent(5)
    child.send_signal(signal.SIGTERM)
    _, errors = child.communicate(timeout=60)
    sim.set_silent(5, False)
    assert child.returncode == -signal.SIGTERM
    assert "hub 5 did not confirm" in errors
    assert all_off(sim, 2)


def test_an_ending_signal_cuts_a_call_to_a_silent_hub_short(sim):
    child = start(sim, prepare="", then="print('asking', flush=True); bus.hub(5).version()")
    sim.set_silent(5)
    assert child.stdout.readline() == "asking\n"
    time.sleep(0.3)  # the first transmission waits for its answer
    child.send_signal(signal.SIGTERM)
    _, errors = child.communicate(timeout=60)
    sim.set_silent(5, False)
    assert child.returncode == -signal.SIGTERM, errors
    version_reads = [r for r in sim.wire_log() if r["name"] == "ReadVersionString"]
    assert len(version_reads) < 4
    assert all_off(sim, 2)


def test_a_handler_the_script_set_is_left_alone(sim):
    prepare = ("signal.signal(signal.SIGTERM, lambda *a: print('mine', flush=True))\n"
               "signal.signal(signal.SIGHUP, signal.SIG_IGN)")
    child = start(sim, prepare=prepare, then="time.sleep(2); print('went on', flush=True)")
    child.send_signal(signal.SIGHUP)
    child.send_signal(signal.SIGTERM)
    out, errors = child.communicate(timeout=60)
    assert child.returncode == 0, errors
    assert out.split() == ["mine", "went", "on"]
    assert all_off(sim, 2) and all_off(sim, 5)


def test_leave_signals_alone_keeps_the_default_action(sim):
    """SIGTERM then ends the process at once, as without nuvhub; the hubs' guard cuts the
    outputs afterwards."""
    child = start(sim, prepare="nuvhub.leave_signals_alone()")
    child.send_signal(signal.SIGTERM)
    child.communicate(timeout=60)
    assert child.returncode == -signal.SIGTERM
    assert sim.outputs(2)["motors"][1]
    assert wait_all_off(sim, AFTER_A_KILL_S)


@pytest.mark.parametrize("end", ["SIGKILL", "os._exit"])
def test_what_nuvhub_cannot_act_on_is_left_to_the_hubs_guard(sim, end):
    if end == "SIGKILL":
        child = start(sim)
        child.kill()
    else:
        child = start(sim, then="os._exit(3)")
    child.communicate(timeout=60)
    assert wait_all_off(sim, AFTER_A_KILL_S), (sim.outputs(2), sim.outputs(5))


def test_ctrl_c_during_the_switch_off_names_the_silent_hub_and_ends_by_it(sim):
    """The script ends without closing its Bus; the switch-off at exit waits for silent hub
    5 when Ctrl-C comes. The switch-off completes, hub 5 is named, exit status 130."""
    child = start(sim, then="")
    sim.set_silent(5)
    wait_for_the_disable_of_hub_5(sim, child)
    child.send_signal(signal.SIGINT)
    _, errors = child.communicate(timeout=60)
    sim.set_silent(5, False)
    assert child.returncode == -signal.SIGINT, errors
    assert "hub 5 did not confirm" in errors
    assert all_off(sim, 2)


def test_ctrl_c_during_close_is_raised_after_it(sim):
    then = ("sys.stdin.readline()\n"
            "try:\n"
            "    bus.close()\n"
            "except KeyboardInterrupt:\n"
            "    print('interrupted', bus.closed, flush=True)\n")
    child = start(sim, then=then)
    sim.set_silent(5)
    go(child)
    wait_for_the_disable_of_hub_5(sim, child)
    child.send_signal(signal.SIGINT)
    out, errors = child.communicate(timeout=60)
    sim.set_silent(5, False)
    assert out == "interrupted True\n", errors
    assert "hub 5 did not confirm" in errors
    assert all_off(sim, 2)


def run_script(script, *arguments, timeout=60):
    return subprocess.run([sys.executable, "-c", script, *arguments], capture_output=True,
                          text=True, timeout=timeout)


def test_a_daemon_thread_in_a_call_at_exit_does_not_abort_the_process():
    """The main thread ends while a daemon thread calls on the Bus: the switch-off at exit
    waits for silent hub 5, the daemon's next call waits for the link meanwhile and gets it
    once Python is finishing. Tried a few times: the abort came about 1 run in 3."""
    script = (
        "import threading, time, nuvhub\n"
        "sim = nuvhub.Simulator(hubs=[2, 5])\n"
        "bus = nuvhub.Bus(sim.port)\n"
        "bus.hub(5).motor(0).enable()\n"
        "sim.set_silent(5)\n"
        "def ask():\n"
        "    while True:\n"
        "        try:\n"
        "            bus.hub(5).version()\n"
        "        except nuvhub.Error:\n"
        "            pass\n"
        "threading.Thread(target=ask, daemon=True).start()\n"
        "time.sleep(0.2)\n"
    )
    for _ in range(6):
        done = run_script(script)
        assert "terminate called" not in done.stderr
        assert done.returncode == 0, done.stderr


def test_a_bus_opened_in_an_early_atexit_handler_still_switches_off(sim):
    """The handler was registered before nuvhub was imported, so it runs after nuvhub's
    own exit handler; the Bus it leaves open goes with the interpreter."""
    script = (
        "import atexit, sys\n"
        "def late():\n"
        "    import nuvhub\n"
        "    global bus\n"
        "    bus = nuvhub.Bus(sys.argv[1])\n"
        "    bus.hub(2).motor(2).enable()\n"
        "    bus.hub(5).servo(5).enable()\n"
        "atexit.register(late)\n"
        "import nuvhub\n"
    )
    done = run_script(script, sim.port)
    assert done.returncode == 0, done.stderr
    assert all_off(sim, 2) and all_off(sim, 5)


def test_a_scripts_own_sigint_handler_decides(sim):
    """The script's SIGINT handler only notes the signal: the call waiting for silent hub 5
    ends as it ends, the handler ran once, and no KeyboardInterrupt comes."""
    script = (
        "import signal, sys, nuvhub\n"
        "noted = []\n"
        "signal.signal(signal.SIGINT, lambda *a: noted.append(1))\n"
        "with nuvhub.Bus(sys.argv[1]) as bus:\n"
        "    print('asking', flush=True)\n"
        "    try:\n"
        "        bus.hub(5).version()\n"
        "    except nuvhub.Error as error:\n"
        "        print('ended', type(error).__name__, flush=True)\n"
        "    print('noted', len(noted), flush=True)\n"
    )
    sim.set_silent(5)
    child = subprocess.Popen([sys.executable, "-c", script, sim.port], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True)
    assert child.stdout.readline() == "asking\n"
    time.sleep(0.3)
    child.send_signal(signal.SIGINT)
    out, errors = child.communicate(timeout=60)
    sim.set_silent(5, False)
    assert child.returncode == 0, errors
    assert "KeyboardInterrupt" not in errors
    assert out.splitlines()[-1] == "noted 1", out


def test_the_modules_threads_leave_the_scripts_signals_to_its_main_thread():
    """A process-directed SIGINT or SIGTERM that the kernel hands to the keep-alive thread or
    a simulated chain's would not wake the main thread from time.sleep(): they block them."""
    script = (
        "import os, threading, nuvhub\n"
        "sim = nuvhub.Simulator(hubs=[2])\n"
        "bus = nuvhub.Bus(sim.port)\n"
        "bus.hub(2).motor(0).enable()\n"
        "main = threading.get_native_id()\n"
        "for task in os.listdir('/proc/self/task'):\n"
        "    if int(task) == main:\n"
        "        continue\n"
        "    status = open(f'/proc/self/task/{task}/status').read()\n"
        "    blocked = int(status.split('SigBlk:')[1].split()[0], 16)\n"
        "    print(task, bool(blocked & (1 << 1)), bool(blocked & (1 << 14)))\n"
    )
    done = run_script(script)
    assert done.returncode == 0, done.stderr
    threads = done.stdout.splitlines()
    assert len(threads) >= 2, threads  # the chain's and the keep-alive thread
    assert all(line.endswith("True True") for line in threads), threads
