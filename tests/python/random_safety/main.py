#!/usr/bin/env python3
"""nuvhub.Bus under random operation: seeded plans of calls, Ctrl-C at random moments,
threads, faults of the simulated hubs and every way out of a Bus (in this process, and of a
script's own process: signals, SIGKILL, os._exit, fork, Ctrl-C during the switch-off), with the safety invariants
(watch.py) checked after every step against the simulated hubs' own state.

    main.py [--seconds S] [--min-steps N] [--seed N] [--steps N] [--verbose]
    main.py --replay "SEED: step; step; ..."
    ... --without ROW[,ROW]  never draws those rows, to look past a fault already known;
        such a run says it is not a full check

Seeds N, N+1, ... run one after the other, each a plan of --steps steps on a fresh chain,
until S seconds are used and at least --min-steps steps ran. A violation stops the run: it
prints the seed, the step, what did not hold and the steps up to it, ready to replay. The
engine's diagnostics (standard error) are dropped unless --verbose. Exit status 0 when every
invariant held, 1 on a violation, 2 for a bad command line.
"""

import argparse
import os
import sys
import tempfile
import threading
import time

from figures import Figures
from plan import Replay, draw_plan, parse_replay
from rows import CHILD_ROWS, ROWS, SESSION_ROWS
from trial import Trial

# A step that runs longer than this is taken for hung.
STEP_LIMIT = 180


def arguments():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--seconds", type=float, default=45)
    parser.add_argument("--min-steps", type=int, default=0)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--steps", type=int, default=60, help="steps per plan")
    parser.add_argument("--replay", type=replay_of, help='"SEED: step; step; ..."')
    parser.add_argument("--without", type=rows_named, default=[], help="ROW[,ROW]")
    parser.add_argument("--verbose", action="store_true")
    return parser.parse_args()


def replay_of(text):
    try:
        return parse_replay(text)
    except ValueError as error:
        raise argparse.ArgumentTypeError(str(error)) from None


def rows_named(text):
    names = [name for name in text.split(",") if name]
    unknown = [name for name in names if name not in {**ROWS, **CHILD_ROWS, **SESSION_ROWS}]
    if unknown:
        raise argparse.ArgumentTypeError(f"no row called {', '.join(unknown)}")
    return names


class Watchdog:
    """Ends the run, printing the replay so far, when one step does not come back."""

    def __init__(self):
        self.replay = None
        self.index = 0
        self.since = time.monotonic()
        threading.Thread(target=self._watch, daemon=True).start()

    def stepping(self, replay, index):
        self.replay, self.index, self.since = replay, index, time.monotonic()

    def _watch(self):
        while True:
            time.sleep(1)
            if time.monotonic() - self.since > STEP_LIMIT and self.replay:
                plan = self.replay.plan[: self.index + 1]
                print(f'FAILED: "a step comes back": step {self.index + 1} '
                      f"({self.replay.plan[self.index]}) of seed {self.replay.seed} still runs "
                      f"after {STEP_LIMIT} s\nreplay it: --replay "
                      f"'{Replay(self.replay.seed, plan)}'", flush=True)
                os._exit(1)


def report(replay, result):
    violation = result.violation
    failing = Replay(replay.seed, replay.plan[: result.failed_at + 1])
    print(f'FAILED: "{violation.invariant}" broken after step {result.failed_at + 1} '
          f"({replay.plan[result.failed_at]}) of seed {replay.seed}:\n  {violation.detail}\n"
          f"replay it: {sys.argv[0]} --replay '{failing}'", flush=True)


def main():
    settings = arguments()
    if not settings.verbose:
        devnull = os.open(os.devnull, os.O_WRONLY)
        os.dup2(devnull, 2)
    figures = Figures()
    watchdog = Watchdog()
    start = time.monotonic()

    def time_up():
        return (time.monotonic() - start >= settings.seconds
                and figures.steps >= settings.min_steps)

    status = 0
    if settings.replay:
        replays = [settings.replay]
        print(f"replaying seed {settings.replay.seed}, {len(settings.replay.plan)} steps")
    else:
        replays = (Replay(seed, draw_plan(seed, settings.steps, settings.without))
                   for seed in range(settings.seed, 2**31))
    for replay in replays:
        if not settings.replay and time_up():
            break
        stop = (lambda: False) if settings.replay else time_up
        result = Trial(replay, figures, stop,
                       lambda index, r=replay: watchdog.stepping(r, index)).run()
        if result.violation:
            report(replay, result)
            status = 1
            break
    print("every invariant held: " if status == 0 else "", end="")
    figures.print(time.monotonic() - start, sys.stdout)
    for row in settings.without:
        print(f'NOT A FULL CHECK: the row "{row}" was left out')
    return status


if __name__ == "__main__":
    # The self-tests keep their runs in a history of this run's own, never the user's.
    with tempfile.TemporaryDirectory(prefix="nuvhub-safety-") as data:
        os.environ["XDG_DATA_HOME"] = data
        os.environ.pop("NUV_HISTORY_DB", None)
        sys.exit(main())
