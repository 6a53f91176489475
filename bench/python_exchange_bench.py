#!/usr/bin/env python3
"""KeepAlive round trips from a Python loop through nuvhub against the simulated hub, and
the same measured by the C++ engine's exchange_bench: both rates, their ratio, and the CPU
time an exchange with a silent hub costs on the calling thread in each (the first such
exchange of a process, and the next ones). The Python side has a motor on meanwhile, so that
the module's keep-alive thread keeps its hub alive as it does for a script. The two sides take turns, round by round, so
that a change in the machine's load falls on both. Also how long Ctrl-C (SIGINT) takes to
end a call waiting for a silent hub.

    cmake --build build/default --target python_exchange_bench

runs it with the Python the module was built for; another interpreter of the same version
(a locally built one, say) may well be slower.
"""

import os
import signal
import statistics
import subprocess
import sys
import threading
import time

import nuvhub

ROUNDS = 15  # of each side, by turns
ROUND_TRIPS = 2000  # a round, as exchange_bench makes it
SILENT = 3  # silent-hub exchanges of each side, by turns


def python_round(hub):
    start = time.perf_counter()
    for _ in range(ROUND_TRIPS):
        hub.keep_alive()
    return ROUND_TRIPS / (time.perf_counter() - start)


def python_silent_ms(hub):
    cpu = time.thread_time()
    try:
        hub.keep_alive()
        print("the silent hub answered?!", file=sys.stderr)
    except nuvhub.NoAnswer:
        pass
    return 1000 * (time.thread_time() - cpu)


def by_turns(exchange_bench):
    """[(C++, Python)] round trips per second of each round, and [(C++, Python)] CPU
    milliseconds of each silent-hub exchange."""
    with subprocess.Popen([exchange_bench, "--on-request"], stdin=subprocess.PIPE,
                          stdout=subprocess.PIPE, text=True) as cpp, \
            nuvhub.Simulator(hubs=[2]) as sim, nuvhub.Bus(sim.port) as bus:

        def ask(request):
            cpp.stdin.write(request + "\n")
            cpp.stdin.flush()
            return float(cpp.stdout.readline())

        def pair(request, python):
            # Who goes first changes from one pair to the next.
            if len(pairs) % 2:
                mine = python()
                return ask(request), mine
            return ask(request), python()

        hub = bus.hub(2)
        hub.motor(0).enable()  # the keep-alive thread now runs
        ask("round")
        python_round(hub)  # both warmed up
        pairs = []
        for _ in range(ROUNDS):
            pairs.append(pair("round", lambda: python_round(hub)))
        rounds, pairs = pairs, []
        hub.motor(0).disable()
        sim.set_silent(2)
        for _ in range(SILENT):
            pairs.append(pair("silent", lambda: python_silent_ms(hub)))
        cpp.stdin.close()
    return rounds, pairs


def interrupt_latencies(count=5):
    """Seconds from SIGINT to KeyboardInterrupt while a call waits for a silent hub."""
    latencies = []
    with nuvhub.Simulator(hubs=[2]) as sim, nuvhub.Bus(sim.port) as bus:
        sim.set_silent(2)
        for _ in range(count):
            sent_at = []

            def interrupt():
                time.sleep(0.3)
                sent_at.append(time.perf_counter())
                os.kill(os.getpid(), signal.SIGINT)

            interrupter = threading.Thread(target=interrupt)
            interrupter.start()
            try:
                bus.hub(2).keep_alive()
            except KeyboardInterrupt:
                latencies.append(time.perf_counter() - sent_at[0])
            interrupter.join()
    return latencies


def spread(values):
    return f"median {statistics.median(values):6.0f}  ({min(values):.0f} to {max(values):.0f})"


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    rounds, silent = by_turns(sys.argv[1])
    ratios = [python / cpp for cpp, python in rounds]
    print(f"KeepAlive round trips per second, {ROUNDS} rounds of {ROUND_TRIPS} each, by turns:")
    print(f"  C++     {spread([cpp for cpp, _ in rounds])}")
    print(f"  Python  {spread([python for _, python in rounds])}")
    print(f"  ratio Python / C++: median {statistics.median(ratios):.2f} of the rounds' "
          f"ratios ({min(ratios):.2f} to {max(ratios):.2f})")
    print("Silent hub, CPU on the calling thread for one exchange, C++ / Python:")
    print(f"  first exchange  {silent[0][0]:.3f} / {silent[0][1]:.3f} ms")
    print(f"  next exchanges  {statistics.median(c for c, _ in silent[1:]):.3f} / "
          f"{statistics.median(p for _, p in silent[1:]):.3f} ms (median of {SILENT - 1})")
    latencies = interrupt_latencies()
    print(f"Ctrl-C during a silent hub's exchange: KeyboardInterrupt after "
          f"{1000 * statistics.median(latencies):.1f} ms (median), "
          f"{1000 * max(latencies):.1f} ms (longest of {len(latencies)})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
