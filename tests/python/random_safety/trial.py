"""One plan of the random safety test on a fresh simulated chain: its sessions (a Bus opened
in a with-block or as a plain object, steps on it, one way out of it) with the invariants
checked after every step and every way out."""

import gc
import os
import random
import warnings
from dataclasses import dataclass

import nuvhub
from plan import hubs_of
from process import run_process_session
from rows import CALLS, ROWS, WAYS_OUT, draw_call
from stage import Stage
from watch import Violation, Watch, named_hubs


class ScriptFailure(Exception):
    """What the raise way out raises inside the with-block."""


@dataclass
class TrialResult:
    violation: Violation | None = None
    failed_at: int = 0  # the index of the step after which it was seen


class Trial:
    def __init__(self, replay, figures, time_up, on_step=lambda index: None):
        self.replay = replay
        self.figures = figures
        self.time_up = time_up
        self.on_step = on_step
        self.index = 0

    def run(self):
        hubs = hubs_of(self.replay.seed)
        self.figures.seeds += 1
        with warnings.catch_warnings(), nuvhub.Simulator(hubs=hubs, seed=self.replay.seed) as sim:
            warnings.simplefilter("ignore")  # of a Bus left behind by a violation
            stage = Stage(sim, hubs, Watch(sim, hubs, self.figures), self.figures)
            try:
                while self.index < len(self.replay.plan) and not self.time_up():
                    self.session(stage)
            except Violation as violation:
                return TrialResult(violation.with_traceback(None), self.index)
            finally:
                stage.bus = None
                gc.collect()
                stage.finish()
                self.figures.count(None, None)
        return TrialResult()

    def step(self, stage, index):
        self.index = index
        self.on_step(index)
        step = self.replay.plan[index]
        self.figures.count(step.row, ROWS.get(step.row))

    def session(self, stage):
        start = self.index
        opener = self.replay.plan[start]
        end = next((k for k in range(start + 1, len(self.replay.plan))
                    if self.replay.plan[k].row in WAYS_OUT), len(self.replay.plan))
        self.step(stage, start)
        stage.touched = set()
        stage.on_at_open = stage.watch.all_on()
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            if stage.cable_pulled:
                self.refused_without_cable(stage)
                how = "nothing"
            elif opener.row == "with":
                how = self.with_session(stage, start, end)
            elif opener.row == "process":
                how, named = self.process_session(stage, start, end)
                caught = []
            else:
                how = self.bare_session(stage, start, end)
        self.figures.ways_out[how] = self.figures.ways_out.get(how, 0) + 1
        if opener.row != "process":
            named = named_hubs(caught)
        stage.watch.way_out(how, named, stage.touched, stage.on_at_open)
        # The hubs come back for the next Bus: a lost hub is lost for one Bus at most.
        for address in stage.hubs:
            stage.mend(address)
        self.index = end + 1

    def inner_steps(self, stage, start, end):
        for index in range(start + 1, end):
            if self.time_up():
                break
            self.step(stage, index)
            step = self.replay.plan[index]
            try:
                ROWS[step.row].run(stage, step.args)
            except (Violation, KeyboardInterrupt):
                raise
            except Exception as error:
                raise Violation("only nuvhub errors come out of a call",
                                f"{type(error).__name__}: {error}") from None
            stage.watch.nothing_on_unbidden(stage.touched, stage.on_at_open)

    def busy(self, stage, end):
        """The thread calling at the moment of the way out, if the step asks for one."""
        if end >= len(self.replay.plan) or self.replay.plan[end].args[0] == 0:
            return None
        name, args = draw_call(random.Random(self.replay.plan[end].args[0]), stage.hubs)
        pinned = stage.pinned()
        return stage.start_thread(lambda: CALLS[name].run(pinned, args, True))

    def with_session(self, stage, start, end):
        how = self.replay.plan[end].row if end < len(self.replay.plan) else "leave"
        worker = None
        bus = self.open(stage)
        try:
            with bus:
                stage.bus, stage.in_with = bus, True
                self.inner_steps(stage, start, end)
                if end < len(self.replay.plan):
                    self.step(stage, end)
                worker = self.busy(stage, end)
                if how == "raise":
                    raise ScriptFailure("the script failed")
        except ScriptFailure:
            pass
        except KeyboardInterrupt:
            if not stage.interrupt_taken():
                raise  # the user's own
            how = "Ctrl-C"
        finally:
            stage.in_with = False
            if worker:
                stage.join(worker)
        stage.watch.check("a Bus left is closed", bus.closed, repr(bus))
        stage.bus = None
        return f"{how} of a with-block"

    def bare_session(self, stage, start, end):
        how = self.replay.plan[end].row if end < len(self.replay.plan) else "close"
        stage.bus = self.open(stage)
        self.inner_steps(stage, start, end)
        if end < len(self.replay.plan):
            self.step(stage, end)
        worker = self.busy(stage, end)
        if how == "close":
            bus = stage.bus
            bus.close()
            stage.watch.check("a Bus closed is closed", bus.closed, repr(bus))
            del bus
        stage.bus = None
        gc.collect()
        if worker:
            stage.join(worker)
            gc.collect()
        if how == "drop" and not stage.cable_pulled:
            ok, _ = stage.call(lambda: nuvhub.Bus(stage.sim.port).close())
            stage.watch.check("a Bus garbage-collected gives its port back", ok)
        return how

    def process_session(self, stage, start, end):
        """(how, the hubs named) of a script run in a process of its own."""
        for index in range(start + 1, end):
            self.step(stage, index)
        way = self.replay.plan[end] if end < len(self.replay.plan) else None
        if way is not None:
            self.step(stage, end)
        how = way.row if way else "sigterm"
        silenced = way.args[0] if way else stage.hubs[0]
        outputs = [(a, "motor" if kind == 0 else "servo", channel)
                   for a, kind, channel in (self.replay.plan[k].args for k in range(start + 1, end))]
        named = run_process_session(stage, outputs, how, silenced)
        return f"{how} of a script's process", named

    @staticmethod
    def open(stage):
        try:
            return nuvhub.Bus(stage.sim.port)
        except nuvhub.Error as error:
            raise Violation("a Bus opens on a connected chain", str(error)) from None

    def refused_without_cable(self, stage):
        port = stage.sim.port
        try:
            nuvhub.Bus(port).close()
            refused = False
        except nuvhub.PortError:
            refused = True
        # The pulled pseudo-terminal's path is gone for good; when it is there again, another
        # program on this machine got a new one by that number, and the Bus opened that.
        stage.watch.check("no Bus opens on a pulled cable", refused or os.path.exists(port),
                          f"{port} opened")
