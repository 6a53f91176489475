#!/usr/bin/env python3
"""Self-tests every hub that answers Discovery and prints one verdict line per hub; exits
with status 1 when any hub fails (or none answers). The servos move to their centre, and
with --motors every motor turns for 1 s: free them first.

    python3 examples/production_test.py --simulate
    python3 examples/production_test.py --port /dev/ttyUSB0 --motors --report-dir reports/
"""

import argparse
import json
import pathlib
import sys

from hub_port import add_port_options, open_bus


def main(argv: list[str] | None = None) -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    add_port_options(parser)
    parser.add_argument("--motors", action="store_true", help="also run every motor")
    parser.add_argument("--report-dir", type=pathlib.Path, help="write hub-ADDR.json reports there")
    options = parser.parse_args(argv)

    failed = False
    with open_bus(options) as bus:
        hubs = bus.discover()
        if not hubs:
            print("no hub answered Discovery")
            return 1
        for found in hubs:
            report = bus.hub(found.address).selftest(motors=options.motors)
            failures = [c["name"] for c in report["checks"] if c["verdict"] == "FAIL"]
            line = f"hub {found.address}: {report['verdict']}"
            if failures:
                line += " (" + ", ".join(failures) + ")"
            print(line, flush=True)
            failed = failed or report["verdict"] != "PASS"
            if options.report_dir:
                options.report_dir.mkdir(parents=True, exist_ok=True)
                path = options.report_dir / f"hub-{found.address}.json"
                path.write_text(json.dumps(report, indent=2) + "\n")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
