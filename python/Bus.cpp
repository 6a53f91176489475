#include "python/Bus.h"

#include <Python.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <stdexcept>

#include "link/NetworkPortName.h"
#include "link/SerialError.h"

namespace nuv::py {
namespace {

namespace pyb = pybind11;

// The ports held by a Bus of this process, and those buses.
std::mutex openPortsMutex;
std::set<std::string> openPorts;
std::set<Bus*> openBuses;

// The same device however it is named (a symlink such as /dev/serial/by-id/...).
std::string deviceKey(const std::string& path) {
  std::error_code error;
  auto canonical = std::filesystem::canonical(path, error);
  return error ? path : canonical.string();
}

std::string unconfirmedText(const std::vector<HubStop>& unconfirmed, const std::string& port) {
  std::string text;
  for (const auto& stop : unconfirmed) {
    text += (text.empty() ? "" : "; ") + std::string("hub ") + std::to_string(stop.address) +
            " did not confirm the switch-off (" + stop.reason + ")";
  }
  return "closing the bus on " + port + ": " + text +
         ": its motors and servos may still be enabled";
}

bool interpreterRunning() { return Py_IsInitialized() != 0 && _Py_IsFinalizing() == 0; }

// Marks the thread holding the link for as long as it holds it.
class Holding {
 public:
  explicit Holding(std::atomic<std::thread::id>& holder) : holder_(holder) {
    holder_ = std::this_thread::get_id();
  }
  ~Holding() { holder_ = std::thread::id(); }
  Holding(const Holding&) = delete;
  Holding& operator=(const Holding&) = delete;

 private:
  std::atomic<std::thread::id>& holder_;
};

}  // namespace

Bus::Bus(std::optional<std::string> port, bool keepOutputs) : keepOutputs_(keepOutputs) {
  // Standard output is the script's; the engine's diagnostics (bad checksums, refusals) go
  // to standard error, as nuvctl's do.
  comm_.setDiagnostics([](const std::string& line) { std::cerr << "nuvhub: " << line << '\n'; });
  pyb::gil_scoped_release release;
  if (port) {
    port_ = *port;
  } else {
    const auto hubPorts = comm_.listPorts();
    if (hubPorts.empty()) {
      throw HubFailure(HubFailure::Kind::Port,
                       "no hub port found: no USB serial port has a hub's serial number "
                       "(nuvhub.ports() lists them); give Bus(port=PATH) to use another device");
    }
    port_ = hubPorts.front().getName();
  }
  portKey_ = deviceKey(port_);
  {
    const std::lock_guard lock(openPortsMutex);
    if (!openPorts.insert(portKey_).second) {
      throw HubFailure(HubFailure::Kind::Port,
                       displayPortName(port_) +
                           " is in use by another nuvhub.Bus of this program: close that "
                           "one first (one Bus per port)");
    }
  }
  comm_.setFixedPort(port_);
  comm_.openActivePort();
  if (!comm_.isOpen()) {
    givePortBack();
    const auto& failure = comm_.lastOpenFailure();
    throw HubFailure(HubFailure::Kind::Port, "cannot open " + displayPortName(port_) +
                                                 (failure ? ": " + failure->reason : ""));
  }
  const std::lock_guard lock(openPortsMutex);
  openBuses.insert(this);
}

std::string Bus::port() const { return displayPortName(port_); }

Bus::~Bus() {
  {
    const std::lock_guard lock(openPortsMutex);
    openBuses.erase(this);
  }
  if (isClosed() || !interpreterRunning() || PyGILState_Check() == 0) {
    // Nothing can be said or waited for any more: the port just closes.
    const std::lock_guard lock(mutex_);
    if (!closed_) {
      closed_ = true;
      comm_.closeActivePort();
      givePortBack();
    }
    return;
  }
  try {
    closeAndWarn();
  } catch (...) {
    PyErr_Clear();
  }
}

void closeEveryBus() {
  std::vector<Bus*> buses;
  {
    const std::lock_guard lock(openPortsMutex);
    buses.assign(openBuses.begin(), openBuses.end());
  }
  for (Bus* bus : buses) bus->closeAndWarn();
}

void Bus::closeAndWarn() {
  const auto unconfirmed = close();
  if (!unconfirmed.empty()) warnOutputs(unconfirmedText(unconfirmed, displayPortName(port_)));
}

bool Bus::isClosed() const {
  // A callback of this thread's call reads it under that call's hold.
  if (heldByThisThread()) return closed_;
  const std::lock_guard lock(mutex_);
  return closed_;
}

void Bus::refuseInsideACall(const std::string& what) const {
  if (!heldByThisThread()) return;
  throw std::runtime_error(what + " on " + displayPortName(port_) +
                           " is refused inside selftest()'s on_check callback: the self-test "
                           "holds the bus until it returns; do it afterwards");
}

void Bus::givePortBack() {
  const std::lock_guard lock(openPortsMutex);
  openPorts.erase(portKey_);
}

std::vector<HubStop> Bus::close() {
  refuseInsideACall("closing the bus");
  std::vector<HubStop> unconfirmed;
  {
    pyb::gil_scoped_release release;
    const std::lock_guard lock(mutex_);
    if (closed_) return {};
    closed_ = true;
    if (!keepOutputs_ && comm_.isOpen()) {
      comm_.resumeExchanges();
      const auto hubs = hubsWithOutputs();
      for (const auto& stop : stopEveryHub(comm_, hubs)) {
        if (!stop.stopped) unconfirmed.push_back(stop);
      }
    } else if (!keepOutputs_) {
      // The port failed: nothing can reach the hubs.
      for (const auto hub : hubsWithOutputs()) {
        unconfirmed.push_back({hub, false, "the serial port failed and was closed"});
      }
    }
    probedBuses_.clear();
    comm_.closeActivePort();
    givePortBack();
  }
  return unconfirmed;
}

void Bus::noteStopped(std::uint8_t hub) {
  std::erase_if(enabled_, [hub](const Output& output) { return output.hub == hub; });
}

std::vector<std::uint8_t> Bus::hubsWithOutputs() const {
  std::vector<std::uint8_t> hubs;
  for (const auto& output : enabled_) {
    if (hubs.empty() || hubs.back() != output.hub) hubs.push_back(output.hub);
  }
  return hubs;
}

Bus::ProbedBus& Bus::probedBus(std::uint8_t hub, std::uint8_t bus) {
  auto& probed = probedBuses_[{hub, bus}];
  if (!probed.channel) probed.channel = std::make_unique<I2CChannel>(comm_, bus, hub);
  return probed;
}

void Bus::runLocked(const std::function<void(NUVcomm&, Interruption&)>& work, bool& interrupted,
                    std::exception_ptr& failure) {
  pyb::gil_scoped_release release;
  Interruption interruption;
  std::unique_lock lock(mutex_, std::defer_lock);
  while (!lock.try_lock_for(Interruption::kPollInterval)) {
    if (interruption.interrupted()) {
      interrupted = true;
      return;
    }
  }
  const Holding holding(holder_);
  if (closed_ || !comm_.isOpen()) {
    failure = std::make_exception_ptr(HubFailure(
        HubFailure::Kind::Port, closed_ ? "the bus on " + displayPortName(port_) + " is closed"
                                        : "the serial port " + displayPortName(port_) +
                                              " failed and was closed; open a new Bus"));
    return;
  }
  interruption.attach(comm_);
  try {
    work(comm_, interruption);
  } catch (const LinkError& error) {
    failure = std::make_exception_ptr(failureOf(error, comm_, std::nullopt));
  } catch (const SerialError& error) {
    failure = std::make_exception_ptr(HubFailure(HubFailure::Kind::Port, error.what()));
  } catch (...) {
    failure = std::current_exception();
  }
  interrupted = interruption.interrupted();
  interruption.stopping();
}

}  // namespace nuv::py
