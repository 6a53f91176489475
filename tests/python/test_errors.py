"""Every error type, and bad arguments refused before anything is sent."""

import pytest

import nuvhub
from conftest import sent


def test_every_error_is_a_nuvhub_error():
    for error in (nuvhub.NoAnswer, nuvhub.Refused, nuvhub.NoDevice, nuvhub.PortError):
        assert issubclass(error, nuvhub.Error)


def test_refusal_carries_the_nack_code_and_hub():
    faults = {"nack": ["2:SetMotorChannelEnable:enabled=1"]}
    with nuvhub.Simulator(hubs=[2], faults=faults) as sim, nuvhub.Bus(sim.port) as bus:
        with pytest.raises(nuvhub.Refused, match="hub 2") as refused:
            bus.hub(2).motor(0).enable()
        assert refused.value.code == 4
        assert refused.value.hub == 2


def test_silent_hub_raises_no_answer(sim, bus):
    sim.set_silent(5)
    with pytest.raises(nuvhub.NoAnswer, match="hub 5") as silence:
        bus.hub(5).keep_alive()
    assert silence.value.hub == 5
    assert len(sent(sim, "KeepAlive")) == 4  # every retransmission went out


@pytest.mark.parametrize(
    "call",
    [
        lambda i2c: i2c.read(0x10, 0, 2),
        lambda i2c: i2c.write(0x10, b"\x01\x02"),
    ],
    ids=["read", "write"],
)
def test_absent_i2c_device_raises_no_device(bus, call):
    with pytest.raises(nuvhub.NoDevice, match="0x10"):
        call(bus.hub(2).i2c(2))


def test_missing_sensor_raises_no_device(bus):
    with pytest.raises(nuvhub.NoDevice, match="no lumo sensor"):
        bus.hub(5).i2c(3).lumo()


def test_port_errors(sim):
    with pytest.raises(nuvhub.PortError, match="/dev/nuvhub-no-such-port"):
        nuvhub.Bus("/dev/nuvhub-no-such-port")
    bus = nuvhub.Bus(sim.port)
    bus.close()
    with pytest.raises(nuvhub.PortError, match="closed"):
        bus.discover()
    bus.close()  # closing again does nothing


def test_pulled_cable_raises_port_error(sim):
    with nuvhub.Bus(sim.port) as bus:
        bus.hub(2).keep_alive()
        sim.pull_cable()
        with pytest.raises(nuvhub.PortError):
            bus.hub(2).keep_alive()


BAD_CALLS = [
    (ValueError, lambda bus: bus.hub(0)),
    (ValueError, lambda bus: bus.hub(255)),
    (TypeError, lambda bus: bus.hub("2")),
    (ValueError, lambda bus: bus.hub(2).motor(4)),
    (ValueError, lambda bus: bus.hub(2).servo(6)),
    (ValueError, lambda bus: bus.hub(2).dio(8)),
    (ValueError, lambda bus: bus.hub(2).adc(15)),
    (ValueError, lambda bus: bus.hub(2).i2c(4)),
    (ValueError, lambda bus: bus.hub(2).motor(0).set_power(32768)),
    (TypeError, lambda bus: bus.hub(2).motor(0).set_power(1.5)),
    (TypeError, lambda bus: bus.hub(2).motor(0).set_power("100")),
    (ValueError, lambda bus: bus.hub(2).motor(0).set_mode("fast")),
    (ValueError, lambda bus: bus.hub(2).motor(0).set_pid("power", 1, 0, 0)),
    (ValueError, lambda bus: bus.hub(2).motor(0).set_pid("velocity", -1, 0, 0)),
    (ValueError, lambda bus: bus.hub(2).servo(0).set_pulse(-1)),
    (ValueError, lambda bus: bus.hub(2).servo(0).set_period(0)),
    (TypeError, lambda bus: bus.hub(2).dio(0).set_output(1)),
    (ValueError, lambda bus: bus.hub(2).dio(0).write(2)),
    (ValueError, lambda bus: bus.hub(2).i2c(0).read(128, 0, 1)),
    (ValueError, lambda bus: bus.hub(2).i2c(0).read(0x29, 256, 1)),
    (ValueError, lambda bus: bus.hub(2).i2c(0).read(0x29, 0, 17)),
    (ValueError, lambda bus: bus.hub(2).i2c(0).write(0x29, b"")),
    (ValueError, lambda bus: bus.hub(2).i2c(0).write(0x29, bytes(17))),
    (ValueError, lambda bus: bus.hub(2).i2c(0).write(0x29, [256])),
    (TypeError, lambda bus: bus.hub(2).i2c(0).write(0x29, "ab")),
    (ValueError, lambda bus: bus.estop([0])),
    (ValueError, lambda bus: bus.hub(2).selftest(power=0)),
    (ValueError, lambda bus: bus.hub(2).selftest(limits={"no_such_limit": {"min": 1}})),
    (TypeError, lambda bus: bus.hub(2).selftest(limits=5)),
    (TypeError, lambda bus: bus.hub(2).selftest(on_check=5)),
    # Integers of any size are out of range, not of the wrong type.
    (ValueError, lambda bus: bus.hub(2**40)),
    (ValueError, lambda bus: bus.hub(2).motor(2**64)),
    (ValueError, lambda bus: bus.hub(2).servo(-(2**70))),
    (ValueError, lambda bus: bus.hub(2).dio(2**40)),
    (ValueError, lambda bus: bus.hub(2).adc(2**40)),
    (ValueError, lambda bus: bus.hub(2).i2c(2**40)),
    (ValueError, lambda bus: bus.hub(2).motor(0).set_power(2**40)),
    (ValueError, lambda bus: bus.hub(2).motor(0).set_power(-(2**100))),
    (ValueError, lambda bus: bus.hub(2).servo(0).set_pulse(2**40)),
    (ValueError, lambda bus: bus.hub(2).servo(0).set_period(2**40)),
    (ValueError, lambda bus: bus.hub(2).dio(0).write(2**40)),
    (ValueError, lambda bus: bus.hub(2).i2c(0).read(2**40, 0, 1)),
    (ValueError, lambda bus: bus.hub(2).i2c(0).read(0x29, 2**40, 1)),
    (ValueError, lambda bus: bus.hub(2).i2c(0).read(0x29, 0, 2**40)),
    (ValueError, lambda bus: bus.hub(2).i2c(0).write(2**40, b"1")),
    (ValueError, lambda bus: bus.hub(2).i2c(0).write(0x29, [2**40])),
    (ValueError, lambda bus: bus.estop([2**40])),
    (ValueError, lambda bus: bus.hub(2).selftest(power=2**40)),
]


@pytest.mark.parametrize("error, call", BAD_CALLS, ids=[str(n) for n in range(len(BAD_CALLS))])
def test_bad_arguments_are_refused_before_anything_is_sent(sim, bus, error, call):
    sim.clear_wire_log()
    with pytest.raises(error):
        call(bus)
    assert sent(sim) == []


@pytest.mark.parametrize(
    "options",
    [
        {"hubs": [0]},
        {"hubs": [2], "i2c": {(2, 4): "lumo"}},
        {"hubs": [2], "faults": {"silent": [7]}},
        {"hubs": [2], "faults": {"no_such_fault": [2]}},
    ],
)
def test_bad_simulator_options(options):
    with pytest.raises(ValueError):
        nuvhub.Simulator(**options)
