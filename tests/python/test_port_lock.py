"""One program per hub port: a second process that opens a port another process holds is
refused before it sends a byte, naming the holder; the holder works on undisturbed; and a
holder killed with SIGKILL leaves the port free at once."""

import os
import signal
import subprocess
import sys

import pytest

import nuvhub

# Opens the Bus, says so, then sends a KeepAlive to hub 2 for every line it reads.
HOLDER = """
import sys
import nuvhub
bus = nuvhub.Bus(sys.argv[1])
print("holding", flush=True)
for line in sys.stdin:
    bus.hub(2).keep_alive()
    print("answered", flush=True)
"""


@pytest.fixture
def holder(sim):
    child = subprocess.Popen([sys.executable, "-c", HOLDER, sim.port], stdin=subprocess.PIPE,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    assert child.stdout.readline() == "holding\n", child.communicate(timeout=30)
    yield child
    if child.poll() is None:
        child.kill()
    child.communicate(timeout=30)


def ask(child):
    child.stdin.write("go\n")
    child.stdin.flush()
    return child.stdout.readline()


def test_a_second_process_is_refused_before_it_sends_and_the_first_works_on(sim, holder):
    assert ask(holder) == "answered\n"
    packets = len(sim.wire_log())
    with pytest.raises(nuvhub.PortError) as refused:
        nuvhub.Bus(sim.port)
    assert "in use by" in str(refused.value)
    assert f"PID {holder.pid}" in str(refused.value)
    assert len(sim.wire_log()) == packets, "the refused process sent nothing"
    assert ask(holder) == "answered\n"
    assert [r["name"] for r in sim.wire_log()[packets:]] == ["KeepAlive"]


def test_a_killed_holder_leaves_the_port_free(sim, holder):
    os.kill(holder.pid, signal.SIGKILL)
    holder.wait(timeout=30)
    with nuvhub.Bus(sim.port) as bus:
        bus.hub(2).keep_alive()
