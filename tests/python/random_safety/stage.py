"""What the rows of the random safety test act on: the simulated chain, the Bus open on it,
what was enabled through that Bus, and the threads, timers and signals a step started."""

import copy
import signal
import threading
import time

import nuvhub
from rows import REFUSABLE
from watch import Violation

# Longest a thread is waited for before the run counts its call as hung.
DEADLINE = 60


class Interrupter:
    """A SIGINT sent to the main thread `delay` seconds after start(), unless disarmed
    before."""

    def __init__(self, delay):
        self.sent = False
        self._armed = True
        self._lock = threading.Lock()
        self._disarmed = threading.Event()
        self._thread = threading.Thread(target=self._run, args=(delay,), daemon=True)

    def start(self):
        self._thread.start()

    def _run(self, delay):
        self._disarmed.wait(delay)
        with self._lock:
            if self._armed:
                self._armed = False
                signal.pthread_kill(threading.main_thread().ident, signal.SIGINT)
                self.sent = True

    def disarm(self):
        """After it, no signal comes any more; .sent says whether one came."""
        with self._lock:
            self._armed = False
        self._disarmed.set()
        if self._thread.ident is not None:
            self._thread.join(DEADLINE)


class Stage:
    def __init__(self, sim, hubs, watch, figures):
        self.sim = sim
        self.hubs = hubs
        self.watch = watch
        self.figures = figures
        self.bus = None
        self.in_with = False  # a KeyboardInterrupt leaves the with-block of the Bus
        self.leaving = False  # the KeyboardInterrupt leaving it is one of interrupted()'s
        self.touched = set()  # outputs enabled through the Bus, (address, kind, channel)
        self.on_at_open = set()  # outputs on when the Bus opened
        self.faulty = set()  # hubs given a fault since mended
        self.cable_pulled = False
        self.timers = []
        self.failures = []  # what escaped the calls of other threads

    # --- the Bus

    def output(self, address, kind, channel):
        hub = self.bus.hub(address)
        return hub.motor(channel) if kind == "motor" else hub.servo(channel)

    def call(self, work):
        """(True, result) of `work`, or (False, None) when it raised a nuvhub.Error."""
        try:
            return True, work()
        except nuvhub.Error:
            self.figures.errors += 1
            return False, None

    def pinned(self):
        """This stage for a thread that keeps the current Bus whatever the main thread does."""
        return copy.copy(self)

    def touch(self, address, kind, channel):
        self.touched.add((address, kind, channel))

    def untouch(self, address, kind, channel):
        self.touched.discard((address, kind, channel))

    def untouch_hub(self, address):
        self.touched -= {o for o in self.touched if o[0] == address}

    def touched_on(self, address):
        return self.watch.outputs_on(address) & self.touched

    # --- threads and signals

    def start_thread(self, work):
        def guarded():
            try:
                work()
            except BaseException as error:  # noqa: B036: reported by join()
                self.failures.append(f"{type(error).__name__}: {error}")

        thread = threading.Thread(target=guarded, daemon=True)
        thread.start()
        return thread

    def join(self, thread):
        thread.join(DEADLINE)
        self.watch.check("a call from another thread returns", not thread.is_alive(),
                         f"still running after {DEADLINE} s")
        failures, self.failures = self.failures, []
        self.watch.check("only nuvhub errors come out of a call", not failures,
                         "; ".join(failures))

    def interrupted(self, delay, work):
        """Runs `work` while a SIGINT comes `delay` seconds after its start, or right after
        it when the work was quicker."""
        during, after = Interrupter(delay), Interrupter(0)
        try:
            during.start()
            work()
            during.disarm()
            if not during.sent:
                after.start()
            deadline = time.monotonic() + 5
            while time.monotonic() < deadline:
                time.sleep(0.005)
            raise Violation("a SIGINT raises KeyboardInterrupt", "none came within 5 s")
        except KeyboardInterrupt:
            during.disarm()
            after.disarm()
            if not (during.sent or after.sent):
                raise  # the user's own
            self.figures.interrupts += 1
            if self.in_with:
                self.leaving = True
                raise
        self.works_after_interrupt()

    def interrupt_taken(self):
        """Whether a KeyboardInterrupt leaving the with-block came from interrupted()."""
        taken, self.leaving = self.leaving, False
        return taken

    def works_after_interrupt(self):
        healthy = [address for address in self.hubs if address not in self.faulty]
        if self.cable_pulled or not healthy:
            return
        ok, _ = self.call(lambda: self.bus.hub(healthy[0]).keep_alive())
        self.watch.check("a Bus works after Ctrl-C", ok,
                         f"hub {healthy[0]} (no fault) did not answer after the interrupt")

    # --- faults

    def fault(self, address):
        self.faulty.add(address)

    def mend(self, address):
        self.sim.set_silent(address, False)
        self.sim.set_delay(address, 0)
        for message in REFUSABLE:
            self.sim.set_refused(address, message, False)
        self.faulty.discard(address)

    def blip(self, address, ms):
        """The hub drops off the bus and comes back `ms` later, whatever runs meanwhile."""
        self.fault(address)
        self.sim.set_silent(address)
        timer = threading.Timer(ms / 1000, self.sim.set_silent, (address, False))
        self.timers.append(timer)
        timer.start()

    def pull_cable(self):
        self.sim.pull_cable()
        self.cable_pulled = True

    def finish(self):
        for timer in self.timers:
            timer.cancel()
            timer.join(DEADLINE)
