"""A Bus shared by threads: their calls take turns on the link and each gets its own
answer."""

import threading

import nuvhub
from conftest import all_off, sent


def test_threads_share_a_bus(sim, bus):
    errors = []
    rounds = 30

    def work(address, motor):
        try:
            hub = bus.hub(address)
            for k in range(rounds):
                hub.keep_alive()
                hub.motor(motor).set_power(100 * k)
                assert hub.version().startswith("NUV Corvane Hub")
                assert 4500 < hub.adc(12).read() < 5500
        except Exception as error:  # reported below, with the thread's arguments
            errors.append((address, motor, error))

    threads = [threading.Thread(target=work, args=(a, m)) for a in (2, 5) for m in (0, 1)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join(timeout=120)
    assert not any(t.is_alive() for t in threads)
    assert errors == []
    assert len(sent(sim, "KeepAlive")) == 4 * rounds
    assert len(sent(sim, "SetMotorConstantPower")) == 4 * rounds


def test_outputs_enabled_from_threads_are_switched_off(sim):
    with nuvhub.Bus(sim.port) as bus:
        threads = [
            threading.Thread(target=lambda n=n: bus.hub(2).servo(n).enable()) for n in range(6)
        ]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join(timeout=60)
        assert all(sim.outputs(2)["servos"])
    assert all_off(sim, 2)
