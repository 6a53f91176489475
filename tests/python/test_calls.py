"""Every call of the module against the simulated chain, checked against what the hubs
received and hold."""

import json
import math
import os
import pathlib
import re
import subprocess
import time

import pytest

import nuvhub
from conftest import sent


def wait_until(condition, what, seconds=10.0):
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            pytest.fail(f"{what} within {seconds} s")
        time.sleep(0.05)


def project_version():
    """The version the top-level CMakeLists.txt declares."""
    top = pathlib.Path(__file__).resolve().parents[2] / "CMakeLists.txt"
    return re.search(r"project\(\S+ VERSION (\S+)", top.read_text()).group(1)


def test_version_is_the_products():
    assert nuvhub.__version__ == project_version()
    assert os.environ.get("NUV_VERSION", project_version()) == project_version()


def test_ports_lists_port_records():
    """A running Simulator is listed as a hub's bridge, so there is one on any machine."""
    with nuvhub.Simulator(hubs=[2]) as sim:
        path = sim.port
        ports = nuvhub.ports()
        assert sim.port in [port.path for port in ports]
        for port in ports:
            assert isinstance(port.path, str) and isinstance(port.serial, str)
            assert port.hub == (port.serial.startswith("D") and len(port.serial) > 2)
        assert [port.hub for port in ports if port.path == sim.port] == [True]
        with nuvhub.Bus() as bus:  # the first hub port: the simulator's
            assert bus.port == sim.port
            assert [hub.address for hub in bus.discover()] == [2]
    assert path not in [port.path for port in nuvhub.ports()]


def test_discover_lists_every_hub_with_its_parent(bus):
    assert [(h.address, h.parent) for h in bus.discover()] == [(2, 1), (5, 0)]


def test_hub_wide_calls(sim, bus):
    hub = bus.hub(5)
    assert hub.address == 5
    assert hub.version() == "NUV Corvane Hub 1.0.0 (simulated)"
    hub.keep_alive()
    assert set(hub.status()) == {"status", "motor_alerts"}
    names = [r["name"] for r in sent(sim)]
    assert names == ["ReadVersionString", "KeepAlive", "GetModuleStatus"]
    assert all(r["destination"] == 5 for r in sent(sim))


def test_motor_runs_and_reads(sim, bus):
    motor = bus.hub(2).motor(1)
    motor.set_mode("power", float_at_zero=False)
    motor.set_pid("velocity", 1.5, 0.25, 0)
    motor.set_power(12000)
    motor.enable()
    assert sim.outputs(2)["motors"] == [False, True, False, False]
    start = motor.encoder()
    wait_until(lambda: motor.encoder() > start, "the encoder counts up")
    assert motor.current() > 0
    motor.disable()
    assert sim.outputs(2)["motors"] == [False] * 4
    names = [r["name"] for r in sent(sim) if r["name"].startswith("SetMotor")]
    assert names == [
        "SetMotorChannelMode",
        "SetMotorPIDCoefficients",
        "SetMotorConstantPower",
        "SetMotorChannelEnable",
        "SetMotorChannelEnable",
    ]


def test_servo_pulse_period_and_enable(sim, bus):
    servo = bus.hub(2).servo(4)
    servo.set_period(15000)
    servo.set_pulse(1200)
    servo.enable()
    assert sim.outputs(2)["servos"] == [False] * 4 + [True, False]
    servo.disable()
    assert sim.outputs(2)["servos"] == [False] * 6
    names = [r["name"] for r in sent(sim) if r["name"].startswith("SetServo")]
    assert names == [
        "SetServoConfiguration",
        "SetServoPulseWidth",
        "SetServoEnable",
        "SetServoEnable",
    ]


def test_digital_pins_write_and_read():
    with nuvhub.Simulator(hubs=[2], faults={"dio_input": ["2:3=1"]}) as sim:
        with nuvhub.Bus(sim.port) as bus:
            hub = bus.hub(2)
            assert hub.dio(3).read() == 1
            out = hub.dio(6)
            out.set_output(True)
            out.write(1)
            assert out.read() == 1
            out.write(0)
            assert out.read() == 0


def test_analog_channels_read_in_nuvctl_units(bus):
    hub = bus.hub(2)
    assert 4500 < hub.adc(12).read() < 5500  # the 5 V monitor, in mV
    for channel in range(4):
        assert isinstance(hub.adc(channel).read(), int)


@pytest.mark.parametrize(
    "hub, bus_number, sensor, keys",
    [
        (2, 1, "lumo", None),
        (5, 2, "zent", {"red", "green", "blue", "clear", "infrared", "proximity"}),
        (2, 3, "kiro", {"red", "green", "blue", "clear", "proximity"}),
    ],
)
def test_sensors_probe_and_read(bus, hub, bus_number, sensor, keys):
    i2c = bus.hub(hub).i2c(bus_number)
    assert i2c.probe() == sensor
    if sensor == "lumo":
        assert 0 < i2c.lumo() < 8190
    else:
        assert set(getattr(i2c, sensor)()) == keys


def test_empty_bus_probes_to_none(bus):
    assert bus.hub(5).i2c(3).probe() is None


def test_register_read_and_write(sim, bus):
    i2c = bus.hub(2).i2c(1)
    assert i2c.read(0x29, 0xC0, 1) == b"\xee"  # the distance chip's identity register
    i2c.write(0x29, bytes([0x80, 0x01]))
    i2c.write(0x29, [0x80, 0x00])
    writes = [r for r in sent(sim) if r["name"].startswith("I2CWrite")]
    assert len(writes) >= 2


def test_imu_reads_gravity(bus):
    reading = bus.hub(2).imu()
    assert math.isclose(math.hypot(*reading.gravity), 9.8, rel_tol=0.1)
    for angle in (reading.heading, reading.roll, reading.pitch):
        assert -360 <= angle <= 360


def test_estop_stops_every_hub(sim, bus):
    bus.hub(2).motor(0).enable()
    bus.hub(5).servo(2).enable()
    stops = bus.estop()
    assert [(s.address, s.stopped, s.reason) for s in stops] == [(2, True, ""), (5, True, "")]
    assert sim.outputs(2)["motors"] == [False] * 4
    assert sim.outputs(5)["servos"] == [False] * 6
    assert [s.address for s in bus.estop([5])] == [5]


def test_selftest_reports_as_nuvctl_does(sim, bus):
    seen = []
    report = bus.hub(2).selftest(limits={"battery": {"min": 1000}}, on_check=seen.append)
    assert report["schema"] == "nuv-selftest/2"
    assert report["hub"] == 2
    assert report["verdict"] == "PASS", report
    assert seen == report["checks"]
    assert all(not any(v) for v in sim.outputs(2).values())
    nuvctl = os.environ.get("NUVCTL")
    if nuvctl and os.path.exists(nuvctl):
        bus.close()  # one program at a time on the port
        sim.clear_wire_log()
        printed = subprocess.run(
            [nuvctl, "--port", sim.port, "--json", "selftest", "2"],
            check=True, capture_output=True, text=True, timeout=120,
        ).stdout
        theirs = json.loads(printed)
        assert list(theirs) == list(report)
        assert [c["name"] for c in theirs["checks"]] == [c["name"] for c in report["checks"]]


def test_selftest_callback_error_ends_the_run_and_stops_the_hub(sim, bus):
    def fail(check):
        raise RuntimeError("stop here")

    with pytest.raises(RuntimeError, match="stop here"):
        bus.hub(2).selftest(on_check=fail)
    assert all(not any(v) for v in sim.outputs(2).values())


@pytest.mark.parametrize("make", [list, tuple, iter, lambda items: (n for n in items)],
                         ids=["list", "tuple", "iterator", "generator"])
def test_any_iterable_is_taken_where_a_list_is(sim, bus, make):
    assert [r.address for r in bus.estop(make([5]))] == [5]
    bus.hub(2).i2c(1).write(0x29, make([0x00, 0x01]))
    with nuvhub.Simulator(hubs=make([3, 4])) as other:
        assert other.addresses() == [3, 4]


def test_a_range_is_taken_where_a_list_is(sim, bus):
    assert [r.address for r in bus.estop(range(2, 6, 3))] == [2, 5]
    bus.hub(2).i2c(1).write(0x29, range(2))
    with nuvhub.Simulator(hubs=range(3, 5)) as other:
        assert other.addresses() == [3, 4]


def test_no_signature_shows_a_cpp_type_name():
    shown = []
    for name, value in vars(nuvhub).items():
        members = [value, *vars(value).values()] if isinstance(value, type) else [value]
        shown += [f"{name}: {member.__doc__.splitlines()[0]}" for member in members
                  if "nuv::" in (getattr(member, "__doc__", None) or "")]
    assert shown == []


def test_every_sensor_of_the_table_has_a_method():
    """nuvhub.sensors is the sensor table's names, in probe order; each is an I2CBus call."""
    assert nuvhub.sensors[:2] == ("lumo", "zent") and nuvhub.sensors[-1] == "kiro"
    for name in nuvhub.sensors:
        assert callable(getattr(nuvhub.I2CBus, name)), name
        assert name in nuvhub.I2CBus.probe.__doc__


def test_a_sensor_with_one_reading_gives_the_number(sim, bus):
    distance = bus.hub(2).i2c(1).lumo()
    assert isinstance(distance, int) and distance > 0
    colour = bus.hub(5).i2c(2).zent()
    assert isinstance(colour, dict) and "red" in colour


def test_hubs_gives_a_hub_for_each_one_discovery_found(sim, bus):
    sim.set_silent(5)
    assert [hub.address for hub in bus.hubs()] == [2]
    sim.set_silent(5, False)
    assert [hub.version() for hub in bus.hubs()] == ["NUV Corvane Hub 1.0.0 (simulated)"] * 2
