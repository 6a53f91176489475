"""Fixtures of the nuvhub tests: a simulated chain in this process and a Bus on it."""

import pytest

import nuvhub

# Hub 2 (USB-attached) and hub 5 behind it, with a sensor of each kind.
HUBS = [2, 5]
SENSORS = {(2, 1): "lumo", (5, 2): "zent", (2, 3): "kiro"}


@pytest.fixture(autouse=True)
def own_history(tmp_path, monkeypatch):
    """Every test keeps its self-tests in a history of its own (the default file under
    XDG_DATA_HOME), never the user's or another test's; returns that file's path."""
    monkeypatch.setenv("XDG_DATA_HOME", str(tmp_path / "data"))
    for variable in ("NUV_HISTORY_DB", "NUV_STATION", "NUV_OPERATOR"):
        monkeypatch.delenv(variable, raising=False)
    return tmp_path / "data" / "nuv-hub-interface" / "history.sqlite"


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
