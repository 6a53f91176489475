"""The rows of the random safety test: what a script does with a Bus, the faults of the bench,
and the ways out of a Bus. Each row draws its arguments and, but for the ways out (trial.py),
carries itself out on a Stage (stage.py)."""

import random
from dataclasses import dataclass
from typing import Callable

from process import WAYS

# Requests a hub can be made to refuse, by the refuse row's argument.
REFUSABLE = ["SetMotorChannelEnable", "SetServoEnable", "SetMotorConstantPower",
             "SetServoPulseWidth", "KeepAlive", "Discovery"]
# Answer delays of the late row: within the engine's answer wait, and past it.
DELAYS = [40, 300, 900, 1300]


@dataclass
class Row:
    arity: int
    draw: Callable  # (rng, hubs) -> args
    run: Callable | None = None  # (stage, args) -> None
    weight: float = 1.0
    fault: bool = False


def motor_args(rng, hubs):
    return [rng.choice(hubs), rng.randrange(4)]


def servo_args(rng, hubs):
    return [rng.choice(hubs), rng.randrange(6)]


# --- calls, each also made from a second thread (concurrent: the hubs' state may move
# under the checks, so only the main thread's lone calls are checked)

def enable(stage, kind, address, channel, concurrent=False):
    stage.touch(address, kind, channel)
    ok, _ = stage.call(stage.output(address, kind, channel).enable)
    if ok and not concurrent:
        stage.watch.output_is(address, kind, channel, True, "an enable the hub confirmed is on")


def disable(stage, kind, address, channel, concurrent=False):
    ok, _ = stage.call(stage.output(address, kind, channel).disable)
    if ok and not concurrent:
        stage.watch.output_is(address, kind, channel, False,
                              "a disable the hub confirmed is off")
        stage.untouch(address, kind, channel)


def set_power(stage, address, motor, power, concurrent=False):
    stage.call(lambda: stage.output(address, "motor", motor).set_power(power))


def set_pulse(stage, address, servo, us, concurrent=False):
    stage.call(lambda: stage.output(address, "servo", servo).set_pulse(us))


READINGS = [
    lambda hub: hub.motor(0).encoder(),
    lambda hub: hub.motor(3).current(),
    lambda hub: hub.version(),
    lambda hub: hub.status(),
    lambda hub: hub.adc(14).read(),
    lambda hub: hub.keep_alive(),
    lambda hub: hub.dio(2).read(),
]


def read(stage, address, which, concurrent=False):
    stage.call(lambda: READINGS[which](stage.bus.hub(address)))


CALLS = {
    "enable-motor": Row(2, motor_args, lambda st, a, c=False: enable(st, "motor", *a, c), 3),
    "disable-motor": Row(2, motor_args, lambda st, a, c=False: disable(st, "motor", *a, c), 2),
    "power": Row(3, lambda rng, hubs: [*motor_args(rng, hubs), rng.randint(-32768, 32767)],
                 lambda st, a, c=False: set_power(st, *a, c), 2),
    "enable-servo": Row(2, servo_args, lambda st, a, c=False: enable(st, "servo", *a, c), 3),
    "disable-servo": Row(2, servo_args, lambda st, a, c=False: disable(st, "servo", *a, c), 2),
    "pulse": Row(3, lambda rng, hubs: [*servo_args(rng, hubs), rng.randint(500, 2500)],
                 lambda st, a, c=False: set_pulse(st, *a, c), 1),
    "read": Row(2, lambda rng, hubs: [rng.choice(hubs), rng.randrange(len(READINGS))],
                lambda st, a, c=False: read(st, *a, c), 2),
}


def draw_call(rng, hubs):
    name = rng.choices(list(CALLS), weights=[row.weight for row in CALLS.values()])[0]
    return name, CALLS[name].draw(rng, hubs)


# --- steps of the main thread


def selftest(stage, address, motors, calls_from_on_check=0):
    """A self-test; with calls_from_on_check, its on_check callback makes a call on the Bus,
    which the self-test holds: the call is refused, and the run ends as an E-STOP ends it."""
    before = stage.watch.outputs_on(address)
    for kind, count in (("motor", 4), ("servo", 6)):
        for channel in range(count):
            stage.touch(address, kind, channel)
    hub = stage.bus.hub(address)
    on_check = (lambda check: hub.motor(0).current()) if calls_from_on_check else None
    try:
        ok, report = stage.call(lambda: hub.selftest(motors=bool(motors), on_check=on_check))
    except RuntimeError as error:
        stage.watch.check("a call from on_check is refused, not waited for",
                          "on_check" in str(error), str(error))
        return
    if ok and not report["outputsMayBeEnabled"]:
        stage.watch.check("a self-test that says its outputs are off left none on",
                          stage.watch.outputs_on(address) <= before,
                          f"hub {address}: on before {sorted(before)}, "
                          f"after {sorted(stage.watch.outputs_on(address))}")


def estop(stage, which):
    addresses = [None, stage.hubs, stage.hubs[1:]][which]
    ok, results = stage.call(lambda: stage.bus.estop(addresses))
    if ok:
        stage.watch.estop_results(results, addresses or stage.hubs, stage.touched_on)
        for result in results:
            if result.stopped:
                stage.untouch_hub(result.address)


def second_thread(stage, seed):
    """Calls from a second thread meanwhile calls of the main thread."""
    rng = random.Random(seed)
    theirs = [draw_call(rng, stage.hubs) for _ in range(rng.randint(1, 4))]
    mine = [draw_call(rng, stage.hubs) for _ in range(rng.randint(1, 3))]
    worker = stage.start_thread(
        lambda: [CALLS[name].run(stage, args, True) for name, args in theirs])
    for name, args in mine:
        CALLS[name].run(stage, args, True)
    stage.join(worker)


# What a SIGINT may come in the middle of: a call (to a hub maybe silent), a self-test, an
# emergency stop, Discovery.
INTERRUPTIBLE = [
    lambda stage, address: stage.call(stage.bus.hub(address).version),
    lambda stage, address: enable(stage, "motor", address, 1),
    lambda stage, address: selftest(stage, address, 1),
    lambda stage, address: estop(stage, 0),
    lambda stage, address: stage.call(stage.bus.discover),
]


def interrupt(stage, delay_ms, address, which):
    stage.interrupted(delay_ms / 1000, lambda: INTERRUPTIBLE[which](stage, address))


# --- faults of the bench


def fault(action):
    def run(stage, args):
        stage.fault(args[0])
        action(stage, *args)

    return run


FAULTS = {
    "silent": Row(1, lambda rng, hubs: [rng.choice(hubs)],
                  fault(lambda st, address: st.sim.set_silent(address)), 0.15, True),
    "late": Row(2, lambda rng, hubs: [rng.choice(hubs), rng.choice(DELAYS)],
                fault(lambda st, address, ms: st.sim.set_delay(address, ms)), 0.3, True),
    "refuse": Row(2, lambda rng, hubs: [rng.choice(hubs), rng.randrange(len(REFUSABLE))],
                  fault(lambda st, address, which: st.sim.set_refused(address,
                                                                       REFUSABLE[which])),
                  0.6, True),
    "blip": Row(2, lambda rng, hubs: [rng.choice(hubs), rng.randint(50, 2000)],
                lambda st, a: st.blip(*a), 0.4, True),
    "pull": Row(0, lambda rng, hubs: [], lambda st, a: st.pull_cable(), 0.1, True),
    "mend": Row(1, lambda rng, hubs: [rng.choice(hubs)], lambda st, a: st.mend(a[0]), 1.5),
}

ROWS = {
    **CALLS,
    "selftest": Row(3, lambda rng, hubs: [rng.choice(hubs), rng.randrange(2), rng.randrange(2)],
                    lambda st, a: selftest(st, *a), 0.3),
    "estop": Row(1, lambda rng, hubs: [rng.randrange(3)], lambda st, a: estop(st, *a), 0.8),
    "thread": Row(1, lambda rng, hubs: [rng.randrange(1, 10**6)],
                  lambda st, a: second_thread(st, *a), 0.8),
    "sigint": Row(3, lambda rng, hubs: [rng.choice([0, 5, 30, 120, 400, 1200, 2500]),
                                        rng.choice(hubs), rng.randrange(len(INTERRUPTIBLE))],
                  lambda st, a: interrupt(st, *a), 0.8),
    **FAULTS,
}

# The ways out of a Bus, carried out by the trial. Their argument: 0, or the seed of a call a
# second thread is making at that moment.
_busy = Row(1, lambda rng, hubs: [rng.choice([0, 0, rng.randrange(1, 10**6)])])
WAYS_OUT = {"leave": _busy, "raise": _busy, "close": _busy, "drop": _busy}

# A script in a process of its own (process.py): the outputs it enables, and the ways its
# process ends. Their argument: the hub silenced for a Ctrl-C during the switch-off.
CHILD_ROWS = {"child-enable": Row(3, lambda rng, hubs: [rng.choice(hubs), rng.randrange(2),
                                                         rng.randrange(4)])}
_silenced = Row(1, lambda rng, hubs: [rng.choice(hubs)])
PROCESS_WAYS_OUT = {way: _silenced for way in WAYS}
WAYS_OUT.update(PROCESS_WAYS_OUT)

# How a Bus is opened (a with-block, a plain object, in a script's process), its ways out
# then, and how often each is drawn.
SESSION_ROWS = {"with": ["leave", "raise"], "bare": ["close", "drop"],
                "process": list(PROCESS_WAYS_OUT)}
SESSION_WEIGHTS = {"with": 1.0, "bare": 1.0, "process": 0.4}
