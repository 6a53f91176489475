#!/usr/bin/env python3
"""Sweeps a motor's power up in steps and writes time, power, encoder count and current of
every step as CSV. The motor turns: free it first.

    python3 examples/motor_sweep.py --simulate --csv sweep.csv
    python3 examples/motor_sweep.py --port /dev/ttyUSB0 --hub 2 --motor 0 --csv sweep.csv
"""

import argparse
import csv
import sys
import time

from hub_port import add_port_options, open_bus


def main(argv: list[str] | None = None) -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    add_port_options(parser)
    parser.add_argument("--hub", type=int, default=2, help="hub address (default 2)")
    parser.add_argument("--motor", type=int, default=0, help="motor channel 0-3 (default 0)")
    parser.add_argument("--max-power", type=int, default=16000, help="last power (default 16000)")
    parser.add_argument("--steps", type=int, default=8, help="power steps (default 8)")
    parser.add_argument("--dwell", type=float, default=0.2, help="seconds per step (default 0.2)")
    parser.add_argument("--csv", default="-", help="output file (default: standard output)")
    options = parser.parse_args(argv)

    out = sys.stdout if options.csv == "-" else open(options.csv, "w", newline="")
    try:
        rows = csv.writer(out)
        rows.writerow(["time_s", "power", "encoder", "current_mA"])
        with open_bus(options) as bus:
            motor = bus.hub(options.hub).motor(options.motor)
            motor.set_mode("power")
            motor.set_power(0)
            motor.enable()
            start = time.monotonic()
            for step in range(1, options.steps + 1):
                power = options.max_power * step // options.steps
                motor.set_power(power)
                time.sleep(options.dwell)
                rows.writerow(
                    [f"{time.monotonic() - start:.3f}", power, motor.encoder(), motor.current()]
                )
            motor.set_power(0)
            motor.disable()
    finally:
        if out is not sys.stdout:
            out.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
