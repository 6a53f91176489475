"""How the examples reach their hubs: the port given with --port, a simulated chain with
--simulate, else the first hub port found by its USB serial number."""

import argparse
import contextlib
from typing import Iterator

import nuvhub


def add_port_options(parser: argparse.ArgumentParser) -> None:
    where = parser.add_mutually_exclusive_group()
    where.add_argument("--port", help="serial device of the hubs (default: the first hub port)")
    where.add_argument(
        "--simulate",
        action="store_true",
        help="use a simulated chain instead: hubs 2 and 5, a distance sensor on bus 1 of hub 2",
    )


@contextlib.contextmanager
def open_bus(options: argparse.Namespace) -> Iterator[nuvhub.Bus]:
    """The Bus the options name. Leaving it disables every motor and servo it enabled."""
    with contextlib.ExitStack() as stack:
        port = options.port
        if options.simulate:
            simulator = nuvhub.Simulator(hubs=[2, 5], i2c={(2, 1): "lumo"})
            port = stack.enter_context(simulator).port
        yield stack.enter_context(nuvhub.Bus(port))
