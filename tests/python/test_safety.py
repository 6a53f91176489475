"""Safe by default: whatever way a Bus ends, every motor and servo enabled through it is
off, as the simulated hubs themselves hold it; what a hub did not confirm is said."""

import gc
import os
import signal
import subprocess
import sys
import threading
import time
import warnings

import pytest

import nuvhub
from conftest import all_off, sent


def enable_some(bus):
    bus.hub(2).motor(0).set_power(9000)
    bus.hub(2).motor(0).enable()
    bus.hub(2).servo(1).enable()
    bus.hub(5).motor(3).enable()


def assert_all_off(sim):
    assert all_off(sim, 2) and all_off(sim, 5), (sim.outputs(2), sim.outputs(5))


def test_leaving_the_block_switches_off(sim):
    with nuvhub.Bus(sim.port) as bus:
        enable_some(bus)
        assert sim.outputs(5)["motors"][3]
    assert_all_off(sim)


def test_an_exception_switches_off(sim):
    with pytest.raises(RuntimeError, match="script failed"):
        with nuvhub.Bus(sim.port) as bus:
            enable_some(bus)
            raise RuntimeError("script failed")
    assert_all_off(sim)


def test_keyboard_interrupt_in_the_block_switches_off(sim):
    with pytest.raises(KeyboardInterrupt):
        with nuvhub.Bus(sim.port) as bus:
            enable_some(bus)
            raise KeyboardInterrupt
    assert_all_off(sim)


def test_ctrl_c_cuts_a_silent_hubs_retransmissions_short(sim):
    """The interrupt comes while the first transmission to the silent hub waits for its
    answer; the call ends without the other three, and the exit switches off."""
    sim.set_silent(5)

    def interrupt_once_sent():
        deadline = time.monotonic() + 10
        while not sent(sim, "ReadVersionString") and time.monotonic() < deadline:
            time.sleep(0.01)
        os.kill(os.getpid(), signal.SIGINT)

    interrupter = threading.Thread(target=interrupt_once_sent)
    with pytest.raises(KeyboardInterrupt):
        with nuvhub.Bus(sim.port) as bus:
            bus.hub(2).motor(1).enable()
            interrupter.start()
            bus.hub(5).version()
    interrupter.join(timeout=10)
    assert not interrupter.is_alive()
    assert len(sent(sim, "ReadVersionString")) < 4
    assert all_off(sim, 2)


@pytest.mark.parametrize("refused", [None, "GetSingleDIOInput"], ids=["clean", "diagnostic"])
def test_ctrl_c_during_a_selftest_stops_the_hub(sim, bus, refused):
    """The interrupt comes while a servo check has its servo enabled. A refused pin read
    before it leaves a diagnostic for the call to log as it ends: Python code, which must
    not be where the KeyboardInterrupt is raised and lost."""
    if refused:
        sim.set_refused(2, refused)

    def interrupt_once_a_servo_runs():
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            if any(r["destination"] == 2 for r in sent(sim, "SetServoEnable")):
                break
            time.sleep(0.005)
        os.kill(os.getpid(), signal.SIGINT)

    interrupter = threading.Thread(target=interrupt_once_a_servo_runs)
    interrupter.start()
    with pytest.raises(KeyboardInterrupt):
        bus.hub(2).selftest()
    interrupter.join(timeout=30)
    assert not interrupter.is_alive()
    assert all_off(sim, 2)


def test_garbage_collection_switches_off(sim):
    bus = nuvhub.Bus(sim.port)
    enable_some(bus)
    del bus
    gc.collect()
    assert_all_off(sim)
    nuvhub.Bus(sim.port).close()  # the port was given back


def test_a_script_exiting_without_closing_switches_off(sim):
    script = (
        "import nuvhub, sys\n"
        "bus = nuvhub.Bus(sys.argv[1])\n"
        "bus.hub(2).motor(1).enable()\n"
        "bus.hub(5).servo(0).enable()\n"
    )
    done = subprocess.run([sys.executable, "-c", script, sim.port], timeout=60)
    assert done.returncode == 0
    assert_all_off(sim)


def test_keep_outputs_leaves_them_on(sim):
    with nuvhub.Bus(sim.port, keep_outputs=True) as bus:
        assert bus.keep_outputs
        bus.hub(2).servo(0).enable()
    assert sim.outputs(2)["servos"][0]


def test_disabled_outputs_need_no_switch_off(sim):
    with nuvhub.Bus(sim.port) as bus:
        motor = bus.hub(2).motor(2)
        motor.enable()
        motor.disable()
        sim.clear_wire_log()
    assert sent(sim) == []


def test_unconfirmed_switch_off_is_warned_about():
    faults = {"nack": ["5:SetMotorChannelEnable:enabled=0"]}
    with nuvhub.Simulator(hubs=[2, 5], faults=faults) as sim:
        with pytest.warns(nuvhub.OutputsWarning, match="hub 5 did not confirm") as caught:
            with nuvhub.Bus(sim.port) as bus:
                enable_some(bus)
        assert "hub 2" not in str(caught[0].message)
        assert all_off(sim, 2)
        assert sim.outputs(5)["motors"][3]


def warnings_of_a_switch_off(faults):
    """The OutputsWarnings that closing a Bus with outputs on issues."""
    with nuvhub.Simulator(hubs=[2, 5], faults=faults) as sim, \
            warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        with nuvhub.Bus(sim.port) as bus:
            enable_some(bus)
    return [str(w.message) for w in caught if issubclass(w.category, nuvhub.OutputsWarning)]


def test_confirmed_switch_off_says_nothing():
    assert warnings_of_a_switch_off({}) == []
    # The same look sees a refused one.
    refused = warnings_of_a_switch_off({"nack": ["5:SetMotorChannelEnable:enabled=0"]})
    assert len(refused) == 1 and "hub 5" in refused[0]


def test_a_second_bus_on_the_port_is_refused(sim):
    with nuvhub.Bus(sim.port):
        with pytest.raises(nuvhub.PortError, match="in use by another nuvhub.Bus"):
            nuvhub.Bus(sim.port)
    with nuvhub.Bus(sim.port) as again:
        again.hub(2).keep_alive()


@pytest.mark.parametrize("fault", ["refuses Discovery", "silent"])
def test_estop_of_every_hub_includes_those_discovery_misses(fault):
    """bus.estop() stops the hubs the Bus enabled outputs of, found by Discovery or not: a
    hub it cannot stop is named. The hubs' guard is off: the silent hub must keep its motor
    on through the stop's seconds, to show that an unconfirmed stop is not taken for done."""
    with nuvhub.Simulator(hubs=[2, 5], keepalive_timeout=0) as sim, \
            nuvhub.Bus(sim.port) as bus:
        bus.hub(5).motor(2).enable()
        if fault == "silent":
            sim.set_silent(5)
        else:
            sim.set_refused(5, "Discovery")
        results = {result.address: result for result in bus.estop()}
        assert 5 in results, results
        assert results[5].stopped == (fault != "silent")
        assert results[5].stopped == all_off(sim, 5)
        sim.set_silent(5, False)  # so that closing the Bus stops it


def test_a_late_answer_to_an_earlier_request_confirms_nothing(sim, bus):
    """Hub 5 answers 500 ms late: the E-STOP's disables leave answers on their way. Then it
    goes silent; the enable it never received must not come back confirmed."""
    sim.set_delay(5, 500)
    assert bus.estop([5])[0].stopped
    sim.set_silent(5)
    try:
        with pytest.raises(nuvhub.NoAnswer):
            bus.hub(5).servo(0).enable()
    finally:
        sim.set_silent(5, False)
        sim.set_delay(5, 0)
    assert all_off(sim, 5)


@pytest.mark.parametrize("call_after_the_pull", [False, True])
def test_a_pulled_cable_names_the_hubs_left_on(sim, call_after_the_pull):
    with pytest.warns(nuvhub.OutputsWarning, match="hub 5 did not confirm") as caught:
        with nuvhub.Bus(sim.port) as bus:
            bus.hub(5).servo(4).enable()
            sim.pull_cable()
            if call_after_the_pull:
                with pytest.raises(nuvhub.PortError):
                    bus.hub(2).keep_alive()
    assert "hub 2" not in str(caught[0].message)
    assert sim.outputs(5)["servos"][4]


def test_close_returns_the_hubs_it_could_not_switch_off():
    faults = {"nack": ["5:SetMotorChannelEnable:enabled=0"]}
    with nuvhub.Simulator(hubs=[2, 5], faults=faults) as sim:
        bus = nuvhub.Bus(sim.port)
        enable_some(bus)
        with pytest.warns(nuvhub.OutputsWarning):
            left = bus.close()
        assert [(r.address, r.stopped) for r in left] == [(5, False)]
        assert "refused" in left[0].reason or "NACK" in left[0].reason, left[0].reason
        assert [r.address for r in bus.unconfirmed] == [5]
        assert bus.close() == [] and [r.address for r in bus.unconfirmed] == [5]
    with nuvhub.Simulator(hubs=[2, 5]) as sim, nuvhub.Bus(sim.port) as bus:
        enable_some(bus)
        assert bus.close() == [] and bus.unconfirmed == []


def test_every_failed_switch_off_is_logged_under_any_warning_filter(caplog):
    """Two identical failures, with warnings ignored: the log names the hub both times."""
    faults = {"nack": ["5:SetServoEnable:enable=0"]}
    with nuvhub.Simulator(hubs=[2, 5], faults=faults) as sim, warnings.catch_warnings():
        warnings.simplefilter("ignore")
        for _ in range(2):
            with nuvhub.Bus(sim.port) as bus:
                bus.hub(5).servo(3).enable()
    named = [r for r in caplog.records
             if r.name == "nuvhub" and "hub 5 did not confirm" in r.getMessage()]
    assert len(named) == 2, caplog.text
    assert all(r.levelname == "ERROR" for r in named)


def test_the_engines_diagnostics_go_to_the_nuvhub_logger(caplog, capfd):
    faults = {"nack": ["2:GetADC"]}
    with nuvhub.Simulator(hubs=[2], faults=faults) as sim, nuvhub.Bus(sim.port) as bus:
        with pytest.raises(nuvhub.Refused):
            bus.hub(2).adc(0).read()
    assert any(r.name == "nuvhub" and "NACK" in r.getMessage() for r in caplog.records), \
        caplog.text
    assert "NACK" not in capfd.readouterr().err
