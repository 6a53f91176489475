"""What a random safety run did, printed at its end."""

import time
from dataclasses import dataclass, field


@dataclass
class Figures:
    steps: int = 0
    seeds: int = 0
    faults: int = 0  # fault rows carried out
    checks: int = 0  # invariant evaluations
    interrupts: int = 0  # SIGINTs that became KeyboardInterrupt
    errors: int = 0  # nuvhub errors the calls raised
    ways_out: dict = field(default_factory=dict)  # Buses ended, by how
    rows: dict = field(default_factory=dict)  # steps per row
    row_seconds: dict = field(default_factory=dict)  # seconds per row, its checks included
    _last: tuple = (None, 0.0)  # the row of the step under way, and its start

    def count(self, name, row):
        """A step of `name` starts (None: the last one ended)."""
        now = time.monotonic()
        last, since = self._last
        if last is not None:
            self.row_seconds[last] = self.row_seconds.get(last, 0) + now - since
        self._last = (name, now)
        if name is None:
            return
        self.steps += 1
        self.rows[name] = self.rows.get(name, 0) + 1
        if row is not None and row.fault:
            self.faults += 1

    def print(self, seconds, out):
        print(f"steps {self.steps}, seeds {self.seeds}, faults injected {self.faults}, "
              f"invariant checks {self.checks} in {seconds:.1f} s", file=out)
        print(f"SIGINTs delivered {self.interrupts}, nuvhub errors raised {self.errors}",
              file=out)
        print("Buses ended: " + ", ".join(f"{how} {count}"
                                          for how, count in sorted(self.ways_out.items())),
              file=out)
        print("steps per row (seconds): " + " ".join(
            f"{row} {count} ({self.row_seconds.get(row, 0):.1f})"
            for row, count in sorted(self.rows.items())), file=out, flush=True)
