"""Plans of the random safety test: seeded lists of steps, written so they can be replayed.

A step is a row name with its whole-number arguments, written "enable-motor 5 2". A plan is
its steps joined by "; ", and a replay is "SEED: plan": the seed chooses the hubs and the
simulator's random faults, the plan what is done on them.
"""

import random
from dataclasses import dataclass, field

from rows import CHILD_ROWS, ROWS, SESSION_ROWS, SESSION_WEIGHTS, WAYS_OUT


@dataclass
class Step:
    row: str
    args: list[int] = field(default_factory=list)

    def __str__(self):
        return " ".join([self.row, *map(str, self.args)])


@dataclass
class Replay:
    seed: int
    plan: list[Step]

    def __str__(self):
        return f"{self.seed}: " + "; ".join(map(str, self.plan))


def hubs_of(seed):
    """The chain of a seed: hub 2 on USB with one or two hubs behind it."""
    rng = random.Random(seed)
    return [2, *sorted(rng.sample([3, 5, 7, 9], rng.randint(1, 2)))]


def draw_plan(seed, steps, without=()):
    """About `steps` steps: sessions, each a Bus opened, steps on it, one way out of it; no
    step of the rows `without`."""
    hubs = hubs_of(seed)
    rng = random.Random(seed * 7919 + 1)
    plan = []
    while len(plan) < steps:
        openers = [name for name in SESSION_ROWS if name not in without]
        opener = rng.choices(openers, weights=[SESSION_WEIGHTS[name] for name in openers])[0]
        plan.append(Step(opener))
        rows = CHILD_ROWS if opener == "process" else ROWS
        for _ in range(rng.randint(1, 10) if opener != "process" else rng.randint(1, 4)):
            name = rng.choices(list(rows), weights=[0 if name in without else row.weight
                                                    for name, row in rows.items()])[0]
            plan.append(Step(name, rows[name].draw(rng, hubs)))
        way_out = rng.choice(SESSION_ROWS[opener])
        plan.append(Step(way_out, WAYS_OUT[way_out].draw(rng, hubs)))
    return plan


def parse_replay(text):
    """Reads Replay's form back; ValueError naming the step for anything else."""
    seed_text, colon, plan_text = text.partition(":")
    if not colon or not seed_text.strip().isdigit():
        raise ValueError('a replay reads "SEED: step; step; ..."')
    plan = []
    for part in plan_text.split(";"):
        words = part.split()
        if not words:
            continue
        row = ROWS.get(words[0]) or CHILD_ROWS.get(words[0]) or WAYS_OUT.get(words[0])
        if row is None and words[0] not in SESSION_ROWS:
            raise ValueError(f'"{part.strip()}": no row called {words[0]}')
        try:
            args = [int(word) for word in words[1:]]
        except ValueError:
            raise ValueError(f'"{part.strip()}": arguments are whole numbers') from None
        if len(args) != (row.arity if row else 0):
            raise ValueError(f'"{part.strip()}": {words[0]} takes {row.arity if row else 0} '
                             "arguments")
        plan.append(Step(words[0], args))
    return Replay(int(seed_text), plan)
