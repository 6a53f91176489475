#!/usr/bin/env python3
"""KeepAlive round trips from a Python loop through nuvhub against the simulated hub, and
the same measured by the C++ engine's exchange_bench in the same run: both rates, their
ratio, and the CPU time an exchange with a silent hub costs on the calling thread in each.
Also how long Ctrl-C (SIGINT) takes to end a call waiting for a silent hub.

    PYTHONPATH=build/default/python python3 bench/python_exchange_bench.py \\
        build/default/bench/exchange_bench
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

ROUNDS = 5
ROUND_TRIPS = 2000


def python_figures():
    with nuvhub.Simulator(hubs=[2]) as sim, nuvhub.Bus(sim.port) as bus:
        hub = bus.hub(2)
        rates = []
        for _ in range(ROUNDS):
            start = time.perf_counter()
            for _ in range(ROUND_TRIPS):
                hub.keep_alive()
            rates.append(ROUND_TRIPS / (time.perf_counter() - start))
        sim.set_silent(2)
        cpu = time.thread_time()
        wall = time.perf_counter()
        try:
            hub.keep_alive()
            print("the silent hub answered?!", file=sys.stderr)
        except nuvhub.NoAnswer:
            pass
        return statistics.median(rates), time.perf_counter() - wall, time.thread_time() - cpu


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
    printed = subprocess.run([exchange_bench], check=True, capture_output=True, text=True).stdout
    rate = float(re.search(r"round trips per second.*: (\d+)", printed).group(1))
    silent = re.search(r"after ([\d.]+) s wall, ([\d.]+) s CPU", printed)
    return rate, float(silent.group(1)), float(silent.group(2))


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    cpp_rate, cpp_wall, cpp_cpu = cpp_figures(sys.argv[1])
    py_rate, py_wall, py_cpu = python_figures()
    print(f"KeepAlive round trips per second (median of {ROUNDS} x {ROUND_TRIPS}):")
    print(f"  C++ exchange_bench  {cpp_rate:8.0f}")
    print(f"  Python nuvhub loop  {py_rate:8.0f}")
    print(f"  ratio Python / C++  {py_rate / cpp_rate:8.2f}")
    print("Silent hub, one exchange (every retransmission):")
    print(f"  C++     {cpp_wall:.2f} s wall, {cpp_cpu:.4f} s CPU on the calling thread")
    print(f"  Python  {py_wall:.2f} s wall, {py_cpu:.4f} s CPU on the calling thread")
    latencies = interrupt_latencies()
    print(f"Ctrl-C during a silent hub's exchange: KeyboardInterrupt after "
          f"{1000 * statistics.median(latencies):.1f} ms (median), "
          f"{1000 * max(latencies):.1f} ms (longest of {len(latencies)})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
