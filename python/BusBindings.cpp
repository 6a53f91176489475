// The module's entry points: ports(), Bus with discover(), hub() and estop().

#include <pybind11/stl.h>

#include <algorithm>

#include "device/EmergencyStop.h"
#include "link/NUVComPorts.h"
#include "link/SerialError.h"
#include "protocol/NUVmessages.h"
#include "python/Bindings.h"
#include "python/EndingSignals.h"
#include "python/Handles.h"
#include "python/SimulatedPorts.h"

namespace nuv::py {
namespace {

namespace pyb = pybind11;
using namespace pybind11::literals;

// A row of the ports() list, filled once by listPorts(). `hub` is not read from the device: it is
// worked out from `serial`, so a port counts as a hub's before anything is opened or sent.
struct PortInfo {
  std::string path;
  std::string serial;
  bool hub = false;
};

// A plain copy of two fields of a Discovery answer. It holds no link to the Bus, so it stays
// readable after the Bus is closed.
struct HubInfo {
  int address = 0;
  int parent = 0;
};

// Works without a Bus: each call builds its own NUVComPorts and scans afresh, so it takes no link
// lock and nothing is remembered between calls.
std::vector<PortInfo> listPorts() {
  NUVComPorts ports(portsWithSimulators());
  {
    // Other Python threads go on during the scan. The inner block ends the release before the list
    // is built, and an exception leaving the block takes the GIL back on its way out, before
    // pybind11 turns it into a Python one.
    const pyb::gil_scoped_release release;
    try {
      ports.populateSerialPorts();
    } catch (const SerialError& error) {
      // The same translation runLocked() makes for calls on a Bus, so a script meets one kind of
      // error for a serial failure on either path.
      throw HubFailure(HubFailure::Kind::Port, error.what());
    }
  }
  std::vector<PortInfo> list;
  for (const auto& port : ports.serialPorts()) {
    list.push_back({port.getName(), port.getSN(), isHubPort(port.getSN())});
  }
  return list;
}

// The body runs inside bus.run(): the link is held, which noteFound() needs, and the GIL is
// released, so nothing in the lambda may touch a Python object.
std::vector<HubInfo> discover(Bus& bus) {
  return bus.run([&](NUVcomm& comm, Interruption&) {
    Discovery discovery;
    const auto result = comm.sendAndReceive(discovery, NUVcomm::kBroadcast);
    // Tested before the answers are read, because an empty list means that no hub answered: a
    // failed port must not look like that.
    if (result.isSerialFault()) {
      throw HubFailure(HubFailure::Kind::Port,
                       "serial port error during Discovery: " + result.serialFaultReason());
    }
    std::vector<HubInfo> hubs;
    std::vector<std::uint8_t> addresses;
    for (const auto& answer : result.packets()) {
      // The cast is to a reference, so a packet of another type throws std::bad_cast instead of
      // being skipped. runLocked() keeps that exception and run() rethrows it once the GIL is
      // back.
      const auto& hub = dynamic_cast<const Discovery_RSP&>(*answer);
      hubs.push_back({static_cast<int>(hub.header.source.toInt()),
                      static_cast<int>(hub.payload.parent.toInt())});
      addresses.push_back(static_cast<std::uint8_t>(hub.header.source.toInt()));
    }
    // Adds to the hubs of earlier discoveries and does not replace them: a hub that misses this
    // Discovery but answered a previous one is still kept alive.
    bus.noteFound(addresses);
    // Discovery's wait for more answers took most of a hub's guard timeout (2 s of about
    // 2.5) since the first hubs answered: they are kept alive at once.
    const NUVcomm::PolicyScope once(comm, {1, NUVcomm::kGuardAnswerWait});
    for (const auto address : addresses) comm.keepAlive(address);
    return hubs;
  });
}

// Works in two stages: the given addresses are converted and checked with the GIL held, then the
// stop runs as one call on the link. A bad address therefore raises before any hub has been sent
// anything.
std::vector<HubStop> estop(Bus& bus, const pyb::object& given) {
  std::vector<std::uint8_t> hubs;
  // Only None asks for Discovery. An empty list counts as given addresses, so it stops no hub and
  // returns an empty list.
  const bool addresses = !given.is_none();
  if (addresses) {
    for (const auto& item : itemsOf(given, "addresses")) {
      const auto address = pyb::cast<Integer>(item);
      // The range check comes before the narrowing: cast directly, 300 would wrap to 44 and stop
      // another hub.
      hubs.push_back(static_cast<std::uint8_t>(checkedRange(address, 1, 254, "hub address")));
    }
  }
  return bus.run([&](NUVcomm& comm, Interruption& interruption) {
    if (!addresses) {
      Discovery discovery;
      const auto found = comm.sendAndReceive(discovery, NUVcomm::kBroadcast);
      for (const auto& answer : found.packets()) {
        // These hubs are only stopped. They are not passed to noteFound(), so estop() adds none to
        // the hubs the Bus keeps alive.
        hubs.push_back(static_cast<std::uint8_t>(answer->header.source.toInt()));
      }
      // A hub the Bus enabled an output of is stopped, or named, even when Discovery
      // missed it (silent, or its answer lost).
      for (const auto hub : bus.hubsWithOutputs()) {
        // Appended after the answering hubs and without repeats: with answers from 2 and 5 and
        // outputs enabled on 2 and 3, the list becomes 2, 5, 3.
        if (std::find(hubs.begin(), hubs.end(), hub) == hubs.end()) hubs.push_back(hub);
      }
    }
    // The stop itself runs to its end, however often Ctrl-C comes.
    interruption.stopping();
    auto stops = stopEveryHub(comm, hubs);
    for (const auto& stop : stops) {
      // An unconfirmed hub stays among those with outputs on, if the Bus had enabled one there: it
      // is still kept alive, and close() tries to switch it off again.
      if (stop.stopped) bus.noteStopped(stop.address);
    }
    return stops;
  });
}

// The times in this text are plain words, tied to no constant: a change of the keep-alive period
// or of the guard's handling has to be repeated here.
constexpr const char* kBusDoc =
    "An open hub port. Use it in a with-block:\n\n"
    "    with nuvhub.Bus() as bus:\n"
    "        hub = bus.hub(2)\n"
    "        hub.motor(0).set_power(8000)\n"
    "        hub.motor(0).enable()\n\n"
    "port=None opens the first port whose USB serial number marks a hub; port='/dev/...' "
    "opens that device (a simulator's port, another adapter); a URL opens a hub served on the "
    "network: 'tcp://HOST:PORT', 'rfc2217://HOST:PORT', 'rfc2217+tls://HOST:PORT?ca=FILE'.\n\n"
    "Safe by default: leaving the with-block (normally, by an exception or by Ctrl-C), "
    "close() and garbage collection disable every motor and servo of each hub on which the "
    "Bus enabled one, with all retransmissions, and warn (nuvhub.OutputsWarning) naming each "
    "hub that did not confirm it. keep_outputs=True leaves them as they are.\n\n"
    "A hub cuts its motors and servos itself when it hears nothing for about 2.5 s (its "
    "guard). While the Bus is open, a thread of the module keeps alive every hub it enabled "
    "an output of, and every hub its discover() found, every 500 ms, so a script may sleep "
    "between calls. A hub whose guard fired all the same (it was silent, or the process "
    "stopped) makes the next call on it raise nuvhub.GuardTripped. Once the Bus is closed "
    "(with keep_outputs=True too) nothing keeps the hubs alive: they cut what is still on "
    "within their timeout.\n\n"
    "A Bus may be shared by threads: their calls take turns on the link. Calls release the "
    "GIL while they wait for the hubs, and Ctrl-C interrupts them (KeyboardInterrupt). One "
    "Bus per port: a second one on the same device raises PortError.";

}  // namespace

// The value classes are registered before the functions that return them, since pybind11 writes
// signatures into the docstrings at definition time and can name only the types it already knows
// by their Python names.
void bindBus(pyb::module_& module) {
  pyb::class_<PortInfo>(module, "PortInfo", "A USB serial port found on this computer.")
      .def_readonly("path", &PortInfo::path, "The device, e.g. /dev/ttyUSB0.")
      .def_readonly("serial", &PortInfo::serial, "The USB serial number of its bridge.")
      .def_readonly("hub", &PortInfo::hub, "Whether the serial number marks a hub's bridge.")
      .def("__repr__", [](const PortInfo& port) {
        return "PortInfo(path='" + port.path + "', serial='" + port.serial +
               "', hub=" + (port.hub ? "True" : "False") + ")";
      });

  pyb::class_<HubInfo>(module, "HubInfo", "A hub that answered Discovery.")
      .def_readonly("address", &HubInfo::address, "Its bus address.")
      .def_readonly("parent", &HubInfo::parent,
                    "Its Discovery answer's parent field: 1 USB-attached, 0 chained behind.")
      .def("__repr__", [](const HubInfo& hub) {
        return "HubInfo(address=" + std::to_string(hub.address) +
               ", parent=" + std::to_string(hub.parent) + ")";
      });

  // One type serves estop(), close() and `unconfirmed`. It has no constructor in Python, so
  // scripts only receive it.
  pyb::class_<HubStop>(module, "StopResult", "What an emergency stop achieved on one hub.")
      .def_readonly("address", &HubStop::address, "The hub's address.")
      .def_readonly("stopped", &HubStop::stopped,
                    "True when the hub confirmed every motor and servo disable.")
      .def_readonly("reason", &HubStop::reason,
                    "Why not, when not: the first disable that failed and how ('' otherwise).")
      .def("__repr__", [](const HubStop& stop) {
        return "StopResult(address=" + std::to_string(stop.address) +
               ", stopped=" + (stop.stopped ? "True" : "False") + ", reason='" + stop.reason + "')";
      });

  module.def("ports", &listPorts,
             "The USB serial ports of this computer, each with its path, USB serial number and "
             "whether it leads to a hub (as nuvctl ports), after the port of each "
             "nuvhub.Simulator running in this process, listed as a hub's bridge.");

  // The shared_ptr holder lets Hub objects own the Bus too: dropping the script's last reference
  // to the Bus does not close it while a Hub made from it lives.
  pyb::class_<Bus, std::shared_ptr<Bus>>(module, "Bus", kBusDoc)
      .def(pyb::init([](std::optional<std::string> port, bool keepOutputs) {
             auto bus = std::make_shared<Bus>(std::move(port), keepOutputs);
             // Reached only once the port is open: when the constructor throws, the handling of
             // ending signals is left as it was.
             takeOverEndingSignals();
             return bus;
           }),
           "port"_a = pyb::none(), "keep_outputs"_a = false)
      .def_property_readonly(
          "port", &Bus::port,
          "The serial device in use, or the network port (its URL without the files).")
      .def_property_readonly("closed", &Bus::isClosed, "Whether close() ran.")
      .def_property_readonly("keep_outputs", &Bus::keepsOutputs,
                             "Whether closing leaves the outputs as they are.")
      .def("__enter__", [](std::shared_ptr<Bus> bus) { return bus; })
      .def("__exit__",
           [](Bus& bus, const pyb::object&, const pyb::object&, const pyb::object&) {
             // Runs the same way however the block ended; the exception arguments are not looked
             // at.
             bus.closeAndWarn();
             // A false result lets an exception from the with-block go on to the caller.
             return false;
           })
      .def("close", &Bus::closeAndWarn,
           "Switches off what the Bus enabled (unless keep_outputs) and closes the port; "
           "returns a StopResult for each hub that did not confirm it (an empty list when "
           "all did), which the OutputsWarning names too. Ctrl-C meanwhile does not cut the "
           "switch-off short: its KeyboardInterrupt comes once it is done. Further calls "
           "raise PortError; closing again does nothing and returns [].")
      .def_property_readonly("unconfirmed", &Bus::unconfirmed,
                             "The StopResult of each hub whose switch-off close() could not "
                             "confirm (empty before close() and when all confirmed).")
      .def("discover", &discover,
           "Broadcasts one Discovery: every hub that answered, in the order of the answers "
           "(an empty list when none did). From then on the Bus keeps those hubs alive while "
           "it is open (a KeepAlive at once, since Discovery's wait took most of their guard's "
           "timeout, then every 500 ms), as the console does, so that no hub's guard fires "
           "while the script runs.")
      .def(
          "hubs",
          [](const std::shared_ptr<Bus>& bus) {
            std::vector<HubHandle> hubs;
            // The call on the link is over before this loop begins, so the handles are built with
            // the GIL held and the link free.
            for (const auto& found : discover(*bus)) {
              hubs.push_back({bus, static_cast<std::uint8_t>(found.address)});
            }
            return hubs;
          },
          "discover(), as Hub objects: `for hub in bus.hubs(): print(hub.version())`.")
      .def(
          "hub",
          [](std::shared_ptr<Bus> bus, const Integer& address) {
            return HubHandle{std::move(bus), static_cast<std::uint8_t>(
                                                 checkedRange(address, 1, 254, "hub address"))};
          },
          "address"_a, "The hub at `address` (1-254), without Discovery. Sends nothing.")
      .def("estop", &estop, "addresses"_a = pyb::none(),
           "Disables every motor and servo of the hubs at `addresses`, or when None of every "
           "hub that answers Discovery and every hub this Bus enabled an output of, as nuvctl "
           "estop does: answering hubs first, a silent hub's disables retried last. One "
           "StopResult per hub, in order; check .stopped.")
      .def("__repr__", [](const Bus& bus) {
        // In a forked child this also shows "(closed)", because isClosed() answers true outside
        // the process that opened the Bus.
        return "<nuvhub.Bus on " + bus.port() + (bus.isClosed() ? " (closed)>" : ">");
      });
}

}  // namespace nuv::py
