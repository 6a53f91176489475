"""The process-level ways out of the random safety test: a script in a process of its own
enables outputs through its Bus, then its process ends as a real one may (a signal, a kill,
os._exit, a forked child using the Bus, Ctrl-C during the switch-off at exit). The hubs'
guard is on: what nuvhub cannot act on, the hubs cut within their timeout."""

import re
import signal
import subprocess
import sys
import time

from watch import Violation

# The simulated hubs' guard (the Simulator's default), and the margin a kill is given.
GUARD_S = 2.5
AFTER_A_KILL_S = GUARD_S + 0.5
DEADLINE = 60

# argv: port, the way out, then address:kind:channel of each output to enable. It says
# "enabled", waits for a line on standard input, then ends as told.
SCRIPT = r"""
import os, sys, time
import nuvhub
bus = nuvhub.Bus(sys.argv[1])
how = sys.argv[2]
for output in sys.argv[3:]:
    address, kind, channel = (int(part) for part in output.split(":"))
    hub = bus.hub(address)
    try:
        (hub.motor(channel) if kind == 0 else hub.servo(channel)).enable()
    except nuvhub.Error:
        pass
print("enabled", flush=True)
sys.stdin.readline()
if how == "fork":
    pid = os.fork()
    if pid == 0:
        try:
            bus.hub(2).servo(0).enable()
            print("the child's call went through", file=sys.stderr, flush=True)
        except nuvhub.PortError:
            pass
        sys.exit(0)
    os.waitpid(pid, 0)
    print("forked", flush=True)
if how == "exit":
    os._exit(0)
if how != "ctrl-c-at-exit":
    time.sleep(DEADLINE)
""".replace("DEADLINE", str(DEADLINE))

SIGNALS = {"sigterm": signal.SIGTERM, "sighup": signal.SIGHUP, "sigkill": signal.SIGKILL,
           "fork": signal.SIGTERM}
WAYS = ["sigterm", "sighup", "sigkill", "exit", "fork", "ctrl-c-at-exit"]


def run_process_session(stage, outputs, how, silenced):
    """Runs the script to its end `how`, checking on the way; returns the hubs its standard
    error names as not confirming the switch-off."""
    for output in outputs:
        stage.touch(*output)
    arguments = [f"{a}:{0 if kind == 'motor' else 1}:{c}" for a, kind, c in outputs]
    child = subprocess.Popen([sys.executable, "-c", SCRIPT, stage.sim.port, how, *arguments],
                             stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True)
    interrupted = False
    try:
        if child.stdout.readline() != "enabled\n":
            raise Violation("a script's Bus opens and enables", child.communicate()[1])
        on = stage.watch.all_on() & set(outputs)
        if how == "ctrl-c-at-exit":
            stage.sim.set_silent(silenced)
            stage.faulty.add(silenced)
        sent_before = len(stage.sim.wire_log())
        child.stdin.write("go\n")
        child.stdin.flush()
        if how == "fork":
            stage.watch.check("a script goes on after its forked child ended",
                              child.stdout.readline() == "forked\n")
            stage.watch.check("a forked child's exit leaves its parent's outputs on",
                              on <= stage.watch.all_on(),
                              f"off now: {sorted(on - stage.watch.all_on())}")
        if how == "ctrl-c-at-exit":
            interrupted = interrupt_the_switch_off(stage, child, silenced, sent_before)
        elif how in SIGNALS:
            child.send_signal(SIGNALS[how])
        _, errors = child.communicate(timeout=DEADLINE)
    except subprocess.TimeoutExpired:
        child.kill()
        raise Violation("a script's process ends", f"{how} did not end it") from None
    expected = -signal.SIGINT if interrupted else -SIGNALS[how] if how in SIGNALS else None
    if expected is not None:
        stage.watch.check(f"a script ended by {how} ends by its signal",
                          child.returncode == expected,
                          f"exit status {child.returncode}: {errors[-500:]}")
    stage.watch.check("a forked child cannot use its parent's Bus",
                      "the child's call went through" not in errors)
    if how in ("sigkill", "exit"):
        # Nothing could switch off: the hubs' guard cuts the outputs within its timeout.
        deadline = time.monotonic() + AFTER_A_KILL_S
        while time.monotonic() < deadline and stage.watch.all_on() & stage.touched:
            time.sleep(0.05)
    return {int(n) for n in re.findall(r"hub (\d+) did not confirm", errors)}


def interrupt_the_switch_off(stage, child, silenced, sent_before):
    """SIGINT once the switch-off at exit sent the silent hub a disable; whether it came."""
    deadline = time.monotonic() + DEADLINE
    while time.monotonic() < deadline and child.poll() is None:
        if any(r["destination"] == silenced and r["name"].startswith("Set")
               for r in stage.sim.wire_log()[sent_before:]):
            child.send_signal(signal.SIGINT)
            return True
        time.sleep(0.01)
    return False
