"""The hub's own guard: a hub that hears nothing for its timeout (2.5 s on the default
simulator, as on a real hub) cuts its motors and servos. An open Bus keeps the hubs it
enabled outputs of alive; a hub whose guard fired all the same is said, not papered over."""

import time
import warnings

import pytest

import nuvhub
from conftest import all_off, sent

GUARD_BIT = 0x02
# Longer than the simulated hubs' guard (2500 ms by default).
PAST_THE_GUARD = 3.5


def test_outputs_stay_on_while_the_script_sleeps(sim, bus):
    motor = bus.hub(2).motor(0)
    motor.set_power(12000)
    motor.enable()
    bus.hub(5).servo(2).enable()
    before = motor.encoder()
    time.sleep(PAST_THE_GUARD)
    assert sim.outputs(2)["motors"][0] and sim.outputs(5)["servos"][2]
    assert motor.encoder() != before
    for address in (2, 5):
        assert not bus.hub(address).status()["status"] & GUARD_BIT
    assert sent(sim, "KeepAlive"), "nothing kept the hubs alive"


def test_a_bus_without_outputs_on_sends_nothing_between_calls(sim, bus):
    motor = bus.hub(2).motor(1)
    motor.enable()
    motor.disable()
    sim.clear_wire_log()
    time.sleep(1.2)
    assert sent(sim) == []


def test_a_guard_that_fired_makes_the_next_call_on_the_hub_raise(sim, bus):
    """Hub 5 hears nothing for longer than its guard: it cuts its motor. The next call on
    it raises GuardTripped naming it, instead of passing for done; the calls after it,
    and calls on hub 2, go on."""
    bus.hub(2).motor(1).enable()
    bus.hub(5).motor(0).enable()
    sim.set_silent(5)
    time.sleep(PAST_THE_GUARD)
    sim.set_silent(5, False)
    with pytest.raises(nuvhub.GuardTripped) as tripped:
        bus.hub(5).motor(0).set_power(5000)
    assert tripped.value.hub == 5
    assert "hub 5" in str(tripped.value)
    assert isinstance(tripped.value, nuvhub.Error)
    assert all_off(sim, 5)
    assert sim.outputs(2)["motors"][1]
    bus.hub(5).motor(0).set_power(5000)  # said once
    bus.hub(2).motor(1).set_power(5000)
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        assert bus.close() == []  # hub 5 is known off: nothing to warn of
    assert caught == []
    assert all_off(sim, 2)


def test_outputs_enabled_again_after_a_trip_are_kept_alive(sim, bus):
    motor = bus.hub(5).motor(2)
    motor.enable()
    sim.set_silent(5)
    time.sleep(PAST_THE_GUARD)
    sim.set_silent(5, False)
    with pytest.raises(nuvhub.GuardTripped):
        motor.enable()
    motor.enable()
    time.sleep(PAST_THE_GUARD)
    assert sim.outputs(5)["motors"][2]
    motor.set_power(100)  # no second trip reported


def test_the_guard_can_be_turned_off():
    """Off, the hub keeps its outputs on without keep-alives (a Bus that keeps them)."""
    with nuvhub.Simulator(hubs=[2], keepalive_timeout=0) as sim:
        with nuvhub.Bus(sim.port, keep_outputs=True) as bus:
            bus.hub(2).servo(0).enable()
        time.sleep(PAST_THE_GUARD)
        assert sim.outputs(2)["servos"][0]


def test_after_a_kept_bus_closes_the_guard_cuts_the_outputs():
    with nuvhub.Simulator(hubs=[2]) as sim:
        with nuvhub.Bus(sim.port, keep_outputs=True) as bus:
            bus.hub(2).servo(0).enable()
        time.sleep(PAST_THE_GUARD)
        assert all_off(sim, 2)

