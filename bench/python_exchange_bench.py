#!/usr/bin/env python3
"""KeepAlive round trips from a Python loop through nuvhub against the simulated hub, and
the same measured by the C++ engine's exchange_bench: both rates, their ratio, and the CPU
time an exchange with a silent hub costs on the calling thread in each (the first such
exchange of a process, and the next). The two sides run by turns, PAIRS times, so that a
change in the machine's load falls on both. Also how long Ctrl-C (SIGINT) takes to end a
call waiting for a silent hub.

    cmake --build build/default --target python_exchange_bench

runs it with the Python the module was built for; another interpreter of the same version
(a locally built one, say) may well be slower.
"""

import os
import re
import signal
import statistics
import subprocess
import sys
import threading
import time

import nuvhub

PAIRS = 5
ROUNDS = 5
ROUND_TRIPS = 2000


def python_figures():
    """The median rate of ROUNDS x ROUND_TRIPS, and the CPU seconds of two silent exchanges."""
    with nuvhub.Simulator(hubs=[2]) as sim, nuvhub.Bus(sim.port) as bus:
        hub = bus.hub(2)
        rates = []
        for _ in range(ROUNDS):
            start = time.perf_counter()
            for _ in range(ROUND_TRIPS):
                hub.keep_alive()
            rates.append(ROUND_TRIPS / (time.perf_counter() - start))
        sim.set_silent(2)
        silent_cpu = []
        for _ in range(2):
            cpu = time.thread_time()
            try:
                hub.keep_alive()
                print("the silent hub answered?!", file=sys.stderr)
            except nuvhub.NoAnswer:
                pass
            silent_cpu.append(time.thread_time() - cpu)
        return statistics.median(rates), silent_cpu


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


def cpp_figures(exchange_bench):
    """The same figures from one run of exchange_bench."""
    printed = subprocess.run([exchange_bench], check=True, capture_output=True, text=True).stdout
    rate = float(re.search(r"round trips per second.*: (\d+)", printed).group(1))
    silent_ms = re.findall(r"Silent hub, \w+ exchange: .* ([\d.]+) ms CPU", printed)
    return rate, [float(ms) / 1000 for ms in silent_ms]


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    pairs = []
    for _ in range(PAIRS):
        pairs.append((cpp_figures(sys.argv[1]), python_figures()))
    print(f"KeepAlive round trips per second (median of {ROUNDS} x {ROUND_TRIPS} in each run):")
    for (cpp_rate, _), (py_rate, _) in pairs:
        print(f"  C++ {cpp_rate:6.0f}   Python {py_rate:6.0f}   ratio {py_rate / cpp_rate:.2f}")
    ratios = [py[0] / cpp[0] for cpp, py in pairs]
    print(f"  ratio Python / C++, median of {PAIRS} pairs: {statistics.median(ratios):.2f}")
    print(f"Silent hub, CPU on the calling thread for one exchange (median of {PAIRS} runs):")
    for which, index in (("first", 0), ("next", 1)):
        cpp_ms = 1000 * statistics.median(cpp[1][index] for cpp, _ in pairs)
        py_ms = 1000 * statistics.median(py[1][index] for _, py in pairs)
        print(f"  {which:5} exchange   C++ {cpp_ms:.3f} ms   Python {py_ms:.3f} ms")
    latencies = interrupt_latencies()
    print(f"Ctrl-C during a silent hub's exchange: KeyboardInterrupt after "
          f"{1000 * statistics.median(latencies):.1f} ms (median), "
          f"{1000 * max(latencies):.1f} ms (longest of {len(latencies)})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
