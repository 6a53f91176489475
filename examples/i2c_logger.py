#!/usr/bin/env python3
"""Finds the sensor on an I2C bus of a hub and logs its readings as CSV: time, then one
column per value (the distance in mm, or the colour counts).

    python3 examples/i2c_logger.py --simulate --bus 1 --count 10
    python3 examples/i2c_logger.py --port /dev/ttyUSB0 --hub 2 --bus 1 --interval 0.5
"""

import argparse
import csv
import sys
import time

import nuvhub
from hub_port import add_port_options, open_bus


def main(argv: list[str] | None = None) -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    add_port_options(parser)
    parser.add_argument("--hub", type=int, default=2, help="hub address (default 2)")
    parser.add_argument("--bus", type=int, default=1, help="I2C bus 0-3 (default 1)")
    parser.add_argument("--count", type=int, default=20, help="readings (default 20)")
    parser.add_argument("--interval", type=float, default=0.2, help="seconds between readings")
    options = parser.parse_args(argv)

    with open_bus(options) as bus:
        i2c = bus.hub(options.hub).i2c(options.bus)
        sensor = i2c.probe()
        if sensor is None:
            print(f"no sensor came up on I2C bus {options.bus} of hub {options.hub}",
                  file=sys.stderr)
            return 1
        read = {
            "lumo": lambda: {"distance_mm": i2c.lumo()},
            "zent": i2c.zent,
            "kiro": i2c.kiro,
        }[sensor]
        rows = csv.writer(sys.stdout)
        start = time.monotonic()
        for k in range(options.count):
            if k:
                time.sleep(options.interval)
            values = read()
            if k == 0:
                rows.writerow(["time_s", *values])
            rows.writerow([f"{time.monotonic() - start:.3f}", *values.values()])
            sys.stdout.flush()
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except nuvhub.Error as error:
        print(f"i2c_logger: {error}", file=sys.stderr)
        sys.exit(1)
