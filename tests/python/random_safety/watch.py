"""The invariants of the random safety test, checked against the simulated hubs' own state
(Simulator.outputs), never against what the module says of them."""

import re

import nuvhub

KINDS = ("motor", "servo")


class Violation(Exception):
    """An invariant did not hold."""

    def __init__(self, invariant, detail):
        super().__init__(f'"{invariant}": {detail}')
        self.invariant = invariant
        self.detail = detail


def named_hubs(caught):
    """The hubs the OutputsWarnings among `caught` name as not confirming the switch-off."""
    named = set()
    for warning in caught:
        if issubclass(warning.category, nuvhub.OutputsWarning):
            named |= {int(n) for n in re.findall(r"hub (\d+) did not confirm",
                                                 str(warning.message))}
    return named


class Watch:
    def __init__(self, sim, hubs, figures):
        self.sim = sim
        self.hubs = hubs
        self.figures = figures

    def check(self, invariant, holds, detail=""):
        self.figures.checks += 1
        if not holds:
            raise Violation(invariant, detail)

    def outputs_on(self, address):
        """{(address, kind, channel)} of the outputs the hub holds enabled."""
        outputs = self.sim.outputs(address)
        return {(address, kind, channel) for kind in KINDS
                for channel, on in enumerate(outputs[kind + "s"]) if on}

    def all_on(self):
        return set().union(*(self.outputs_on(address) for address in self.hubs))

    def output_is(self, address, kind, channel, on, invariant):
        self.check(invariant, ((address, kind, channel) in self.outputs_on(address)) == on,
                   f"{kind} {channel} of hub {address} is {'off' if on else 'on'} in the hub")

    def nothing_on_unbidden(self, touched, on_at_open):
        unbidden = self.all_on() - touched - on_at_open
        self.check("every output on was enabled by someone", not unbidden,
                   f"on without an enable: {sorted(unbidden)}")

    def estop_results(self, results, scope, touched_on):
        """After bus.estop(): what it says stopped is off; every hub of `scope` with an
        output the Bus enabled still on is named as not stopped, with a reason."""
        for result in results:
            self.check("an E-STOP result says stopped only when every output is off",
                       not result.stopped or not self.outputs_on(result.address),
                       f"{result}: on {sorted(self.outputs_on(result.address))}")
            self.check("an E-STOP result that did not stop says why",
                       result.stopped or result.reason, repr(result))
        unstopped = {result.address for result in results if not result.stopped}
        for address in scope:
            left = touched_on(address)
            self.check("after E-STOP every output enabled through the Bus is off or its hub "
                       "is named", not left or address in unstopped,
                       f"on {sorted(left)}, results {results}")

    def way_out(self, how, named, touched, on_at_open):
        """After a Bus ended (`how`): every output it enabled is off, or its hub is named
        in an OutputsWarning."""
        self.check("a warning names only hubs of the chain", named <= set(self.hubs),
                   f"named {sorted(named)}")
        for address in self.hubs:
            left = {o for o in self.outputs_on(address) if o in touched or o not in on_at_open}
            self.check(f"after {how} every output enabled through the Bus is off or its hub "
                       "is named", not left or address in named,
                       f"on {sorted(left)}, warned about {sorted(named)}")
