// nuvhub.Simulator: the simulated hub chain of nuv-hubsim, in-process, with its options.

#include <pybind11/stl.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>

#include "protocol/Registry.h"
#include "protocol/WireLine.h"
#include "python/Bindings.h"
#include "python/SignalFreeThreads.h"
#include "python/SimulatedPorts.h"
#include "sim/SimulatedChain.h"
#include "sim/tools/HubSimOptions.h"

namespace nuv::py {
namespace {

namespace pyb = pybind11;
using namespace pybind11::literals;

// The texts of one option: one value, or an iterable of them (not a text), each as str()
// gives it.
std::vector<std::string> texts(const pyb::handle& value) {
  // A Python text is itself iterable, so it is excluded from the loop: otherwise '2=300' would
  // become five options of one character each. As it is, 5 gives the one text "5", and [2, 5]
  // gives "2" and "5".
  std::vector<std::string> result;
  if (pyb::isinstance<pyb::iterable>(value) && !pyb::isinstance<pyb::str>(value)) {
    for (const auto& item : itemsOf(value, "an option")) result.push_back(pyb::str(item));
  } else {
    result.push_back(pyb::str(value));
  }
  return result;
}

// The nuv-hubsim options a fault name (its long option, '-' or '_' alike) sets.
void applyFault(sim::HubSimArguments& arguments, std::string name, const pyb::handle& value) {
  // The table below spells its names with '-', so the Python-friendly dead_encoder is looked up as
  // dead-encoder.
  std::replace(name.begin(), name.end(), '_', '-');
  // Each name points at the member of `arguments` that it fills, so the map must not outlive
  // `arguments`; it is built anew for every call.
  const std::map<std::string, std::vector<std::string>*> lists{
      {"silent", &arguments.silent},
      {"delay", &arguments.delays},
      {"bad-checksum", &arguments.badChecksums},
      {"keep-settings", &arguments.keepSettings},
      {"nack", &arguments.nacks},
      {"dead-encoder", &arguments.deadEncoders},
      {"stalled-motor", &arguments.stalledMotors},
      {"rail", &arguments.rails},
      {"temperature", &arguments.temperatures},
      {"no-imu", &arguments.noImu},
      {"dio-input", &arguments.dioInputs},
      {"version", &arguments.versions}};
  if (const auto list = lists.find(name); list != lists.end()) {
    const auto more = texts(value);
    // Appended, not assigned: if one dict holds both 'dead_encoder' and 'dead-encoder', the texts
    // of both count.
    list->second->insert(list->second->end(), more.begin(), more.end());
  } else if (name == "noise") {
    // This fault and the next two take one plain value instead of a list of texts. A value that
    // does not convert makes the cast throw, and the constructor with it.
    arguments.noise = value.cast<bool>();
  } else if (name == "lose") {
    arguments.answerLoss = value.cast<double>();
  } else if (name == "collide") {
    arguments.collisions = value.cast<double>();
  } else {
    std::string known;
    // The map is sorted by name, so the message lists the options alphabetically, and the last ",
    // " leads into the three single-valued names added by hand.
    for (const auto& [option, unused] : lists) known += option + ", ";
    throw pyb::value_error("unknown simulator option '" + name + "'; known: " + known +
                           "noise, lose, collide");
  }
}

// Owns the chain from construction until close(). A null chain_ is the closed state, and the port
// is taken off the list before the chain is destroyed, so that portsWithSimulators() stops
// offering it first.
class Simulator {
 public:
  // The Python values are first turned into option texts, then interpretArguments() reads them all
  // at once, and only then is a chain built and its faults set. None for hubs, i2c or faults
  // leaves the defaults of HubSimArguments alone.
  Simulator(const pyb::object& hubs, const pyb::object& i2c, const pyb::object& faults,
            unsigned seed, unsigned keepAliveTimeoutMs) {
    sim::HubSimArguments arguments;
    arguments.seed = seed;
    arguments.keepAliveTimeoutMs = keepAliveTimeoutMs;  // 0: the hubs never cut on their own
    if (!hubs.is_none()) arguments.hubs = texts(hubs);
    if (!i2c.is_none()) {
      for (const auto& [place, chip] : i2c.cast<pyb::dict>()) {
        // The key must be a pair of numbers, hub then bus: {(2, 1): 'lumo'} becomes the text
        // "2:1=lumo".
        const auto where = place.cast<std::pair<int, int>>();
        arguments.i2c.push_back(std::to_string(where.first) + ":" + std::to_string(where.second) +
                                "=" + std::string(pyb::str(chip)));
      }
    }
    if (!faults.is_none()) {
      for (const auto& [name, value] : faults.cast<pyb::dict>()) {
        applyFault(arguments, pyb::str(name), value);
      }
    }
    // Interpreted before a chain exists, so bad options leave nothing to undo.
    const auto options = sim::interpretArguments(arguments);  // invalid_argument: ValueError
    sim::ChainOptions chainOptions;
    chainOptions.seed = options.seed;
    // The mask has to be in place while the chain is constructed, because a thread takes its
    // signal mask from the thread that starts it. The caller's own mask is back once this
    // statement ends.
    chain_ = withSignalsBlocked(
        [&] { return std::make_unique<sim::SimulatedChain>(options.hubs, chainOptions); });
    sim::applyFaults(*chain_, options);
    // Listed last: if applyFaults() throws, the destructor does not run, and a path listed earlier
    // would stay in the list with no chain behind it.
    listSimulatorPort(chain_->ptyPath());
  }
  // After close() there is nothing left to unlist. Otherwise the port leaves the list here, and
  // chain_ is destroyed after this body, as members are.
  ~Simulator() {
    if (chain_) unlistSimulatorPort(chain_->ptyPath());
  }
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  [[nodiscard]] sim::SimulatedChain& chain() const {
    // The bound methods that need the chain all get it here, so that using them after close()
    // raises ValueError in Python instead of following a null pointer.
    if (!chain_) throw pyb::value_error("the simulator is closed");
    return *chain_;
  }
  void close() {
    // A second close() does nothing, so a script may call it inside a `with` block whose end calls
    // it again.
    if (!chain_) return;
    unlistSimulatorPort(chain_->ptyPath());
    // Taking down the chain needs no Python objects, so other Python threads may run meanwhile.
    // The path had to be read before this, while the chain still existed.
    const pyb::gil_scoped_release release;
    chain_.reset();
  }
  [[nodiscard]] bool closed() const { return !chain_; }

 private:
  // Null once closed; chain() and closed() both rely on that.
  std::unique_ptr<sim::SimulatedChain> chain_;
};

pyb::dict outputs(const Simulator& simulator, int address) {
  std::vector<bool> motors;
  std::vector<bool> servos;
  // The flags are copied out inside the callback and the Python dict is built after it returns, so
  // no reference to the hub's state is kept beyond withHub().
  simulator.chain().withHub(static_cast<std::uint8_t>(address), [&](sim::SimulatedHub& hub) {
    for (const auto& motor : hub.state().motors) motors.push_back(motor.enabled);
    for (const auto& servo : hub.state().servos) servos.push_back(servo.enabled);
  });
  return pyb::dict("motors"_a = motors, "servos"_a = servos);
}

pyb::list wireLog(const Simulator& simulator) {
  // Each record is written as its JSON line and parsed again by Python's json module, so the dicts
  // have the same keys as those lines, with no second list of fields to maintain here.
  const auto loads = pyb::module_::import("json").attr("loads");
  pyb::list records;
  for (const auto& record : simulator.chain().wireLog()) records.append(loads(toJsonLine(record)));
  return records;
}

}  // namespace

// The argument names given here belong to the Python interface: keepalive_timeout, for example,
// arrives as keepAliveTimeoutMs, and renaming one breaks scripts that pass it by name.
void bindSimulator(pyb::module_& module) {
  pyb::class_<Simulator>(
      module, "Simulator",
      "A simulated hub chain served in this process on a new pseudo-terminal, the chain of "
      "nuv-hubsim: open a Bus on its .port to try a script without a hub.\n\n"
      "    with nuvhub.Simulator(hubs=[2, 5], i2c={(2, 1): 'lumo'}) as sim:\n"
      "        with nuvhub.Bus(sim.port) as bus:\n"
      "            print(bus.discover())\n\n"
      "hubs: addresses (or 'ADDR:PARENT' texts), default [2]. i2c: {(hub, bus): 'lumo' | "
      "'zent' | 'kiro'}. faults: nuv-hubsim's options by name, each with its texts, e.g. "
      "{'silent': [5], 'delay': ['2=300'], 'nack': ['2:SetMotorChannelEnable:enabled=0'], "
      "'dead_encoder': ['2:1'], 'rail': ['2:5v=4300'], 'temperature': ['2=90'], "
      "'no_imu': [2], 'dio_input': ['2:3=1'], 'version': ['2=TEXT'], 'noise': True, "
      "'lose': 0.1, 'collide': 0.5}. seed: of the random faults.\n\n"
      "keepalive_timeout: every hub guards itself as hub firmware does: once it has heard a "
      "packet, this many milliseconds without one disable its motors and servos and set bit 1 "
      "of its status (0: never). A Bus keeps the hubs it enabled outputs of alive meanwhile.")
      .def(pyb::init<const pyb::object&, const pyb::object&, const pyb::object&, unsigned,
                     unsigned>(),
           "hubs"_a = pyb::none(), "i2c"_a = pyb::none(), "faults"_a = pyb::none(), "seed"_a = 1,
           "keepalive_timeout"_a = 2500)
      .def_property_readonly(
          "port", [](const Simulator& s) { return s.chain().ptyPath(); },
          "The pseudo-terminal to open, e.g. /dev/pts/7.")
      .def_property_readonly("closed", &Simulator::closed)
      .def("close", &Simulator::close, "Stops serving; the port goes away.")
      .def("__enter__", [](pyb::object self) { return self; })
      .def("__exit__",
           [](Simulator& s, const pyb::object&, const pyb::object&, const pyb::object&) {
             s.close();
             // False lets an exception raised inside the `with` block carry on to the script,
             // after the simulator has been closed.
             return false;
           })
      .def(
          "addresses",
          [](const Simulator& s) {
            std::vector<int> addresses;
            for (const auto address : s.chain().hubAddresses()) addresses.push_back(address);
            return addresses;
          },
          "The hubs' current addresses, in chain order.")
      .def("outputs", &outputs, "address"_a,
           "Which outputs the hub has enabled, as the hub itself holds them: {'motors': [4 "
           "bools], 'servos': [6 bools]}.")
      .def("wire_log", &wireLog,
           "Every packet the chain received, in order, as nuv-hubsim --log writes it: "
           "{'t', 'bytes', 'name', 'destination', 'checksumOk', 'fields', ...}.")
      .def(
          "clear_wire_log", [](const Simulator& s) { s.chain().clearWireLog(); },
          "Forgets the packets received so far.")
      .def(
          "set_silent",
          [](const Simulator& s, int address, bool silent) {
            s.chain().setSilent(static_cast<std::uint8_t>(address), silent);
          },
          "address"_a, "silent"_a = true,
          "Makes the hub neither act on nor answer anything (or, False, mends it).")
      .def(
          "set_delay",
          [](const Simulator& s, int address, int ms) {
            // Checked before the chain is asked for, so -5 raises ValueError about "an answer
            // delay of -5 ms" even on a closed simulator. 0 is accepted, as it lifts the delay.
            if (ms < 0) throw pyb::value_error("an answer delay of " + std::to_string(ms) + " ms");
            s.chain().setAnswerDelay(static_cast<std::uint8_t>(address),
                                     std::chrono::milliseconds(ms));
          },
          "address"_a, "ms"_a,
          "Makes the hub answer `ms` later than it acts (0 mends it); past the engine's "
          "answer wait of 1000 ms every request is retransmitted.")
      .def(
          "set_refused",
          [](const Simulator& s, int address, const std::string& message, bool refused) {
            const auto type = findTypeByName(message);
            // `type` is empty for an unknown name, so this must come before it is dereferenced. A
            // misspelt name thus raises an error instead of setting no refusal unnoticed.
            if (!type) throw pyb::value_error("no message called '" + message + "'");
            s.chain().setRefused(static_cast<std::uint8_t>(address), *type, refused);
          },
          "address"_a, "message"_a, "refused"_a = true,
          "Makes the hub refuse (NACK, without acting) every request called `message`, e.g. "
          "'SetMotorChannelEnable' (or, False, lifts every refusal of it).")
      .def(
          "pull_cable",
          [](const Simulator& s) {
            // Lets other Python threads run during the call. chain_ stays set, so `closed` is
            // still False afterwards, and close() is still what destroys the chain.
            const pyb::gil_scoped_release release;
            s.chain().pullCable();
          },
          "Closes the pseudo-terminal for good, as a pulled cable.");
}

}  // namespace nuv::py
