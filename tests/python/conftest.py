"""Fixtures of the nuvhub tests: a simulated chain in this process and a Bus on it."""

import pytest

import nuvhub

# Hub 2 (USB-attached) and hub 5 behind it, with a sensor of each kind.
HUBS = [2, 5]
SENSORS = {(2, 1): "lumo", (5, 2): "zent", (2, 3): "kiro"}


@pytest.fixture
def sim():
    with nuvhub.Simulator(hubs=HUBS, i2c=SENSORS) as simulator:
        yield simulator


@pytest.fixture
def bus(sim):
    with nuvhub.Bus(sim.port) as opened:
        yield opened


def sent(simulator, name=None):
    """The packets the chain received (optionally only those called `name`)."""
    return [r for r in simulator.wire_log() if name is None or r["name"] == name]


def all_off(simulator, address):
    outputs = simulator.outputs(address)
    return not any(outputs["motors"]) and not any(outputs["servos"])
