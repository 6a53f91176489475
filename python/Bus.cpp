#include "python/Bus.h"

#include <Python.h>
#include <pthread.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <stdexcept>

#include "link/NetworkPortName.h"
#include "link/SerialError.h"
#include "protocol/NUVmessages.h"
#include "python/EndingSignals.h"
#include "python/KeepAlive.h"
#include "python/SimulatedPorts.h"

namespace nuv::py {
namespace {

namespace pyb = pybind11;

// The ports held by a Bus of this process, and those buses.
std::mutex openPortsMutex;
std::set<std::string> openPorts;
std::set<Bus*> openBuses;

// A hub not heard for this long may have cut its outputs (its guard takes about 2.5 s):
// the next call on it looks at its status first.
constexpr std::chrono::milliseconds kQuietBeforeCheck{1000};
// Bit 1 of a hub's status word: its guard cut every motor and servo.
constexpr int kGuardFired = 0x02;

// A thread of the parent may hold the registry's lock at a fork: the child gets it free.
const bool registryForkSafe = [] {
  return ::pthread_atfork([] { openPortsMutex.lock(); }, [] { openPortsMutex.unlock(); },
                          [] { openPortsMutex.unlock(); }) == 0;
}();

// The same device however it is named (a symlink such as /dev/serial/by-id/...).
std::string deviceKey(const std::string& path) {
  // A path that cannot be resolved serves as its own key, so a missing device fails later, at
  // opening, with a proper reason.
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

// During finalisation the interpreter still counts as initialised, so both tests are needed.
bool interpreterRunning() { return Py_IsInitialized() != 0 && _Py_IsFinalizing() == 0; }

// Marks the thread holding the link for as long as it holds it.
class Holding {
 public:
  explicit Holding(std::atomic<std::thread::id>& holder) : holder_(holder) {
    holder_ = std::this_thread::get_id();
  }
  // A default id matches no running thread, so heldByThisThread() is false for everyone once the
  // link is free.
  ~Holding() { holder_ = std::thread::id(); }
  Holding(const Holding&) = delete;
  Holding& operator=(const Holding&) = delete;

 private:
  std::atomic<std::thread::id>& holder_;
};

}  // namespace

Bus::Bus(std::optional<std::string> port, bool keepOutputs)
    : comm_(std::make_unique<NUVcomm>(nullptr, NUVComPorts(portsWithSimulators()))),
      owner_(::getpid()),
      keepOutputs_(keepOutputs) {
  // The engine's diagnostics (bad checksums, refusals) go to the `nuvhub` logger (warnings:
  // on standard error unless the script configures logging).
  comm_->setDiagnostics([this](const std::string& line) {
    const std::lock_guard lock(diagnosticsMutex_);
    diagnostics_.push_back(line);
  });
  pyb::gil_scoped_release release;
  if (port) {
    port_ = *port;
  } else {
    const auto hubPorts = comm_->listPorts();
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
  comm_->setFixedPort(port_);
  comm_->openActivePort();
  if (!comm_->isOpen()) {
    givePortBack();
    const auto& failure = comm_->lastOpenFailure();
    throw HubFailure(HubFailure::Kind::Port, "cannot open " + displayPortName(port_) +
                                                 (failure ? ": " + failure->reason : ""));
  }
  {
    const std::lock_guard lock(openPortsMutex);
    openBuses.insert(this);
  }
  watchOutputs(*this);
}

std::string Bus::port() const { return displayPortName(port_); }

Bus::~Bus() {
  {
    const std::lock_guard lock(openPortsMutex);
    openBuses.erase(this);
  }
  if (!inOwnProcess()) {
    // The line and the link lock are the parent's (a thread of it may have held the lock
    // at the fork): nothing of them is touched, and the line closes with the process.
    static_cast<void>(comm_.release());
    return;
  }
  stopWatching(*this);
  if (!interpreterRunning() || PyGILState_Check() == 0) {
    // Python can hear nothing any more (a Bus that outlived the exit handlers, one opened
    // in an exit handler that ran after nuvhub's): the outputs go off all the same, and
    // what a hub did not confirm goes to standard error.
    const auto unconfirmed = switchOffAndClose();
    if (!unconfirmed.empty())
      std::cerr << "nuvhub: " << unconfirmedText(unconfirmed, displayPortName(port_)) << '\n';
    return;
  }
  if (isClosed()) return;
  try {
    closeAndWarn();
  } catch (pyb::error_already_set& interrupted) {
    // A signal during the switch-off: it comes again as soon as Python can act on it.
    if (const int signal = signalOf(interrupted)) {
      PyErr_SetInterruptEx(signal);
    } else {
      interrupted.discard_as_unraisable("closing a nuvhub.Bus");
    }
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
  for (Bus* bus : buses) {
    try {
      bus->closeAndWarn();
    } catch (pyb::error_already_set& interrupted) {
      // A signal during the switch-off at exit: the process ends by it once Python is done.
      if (const int signal = signalOf(interrupted)) {
        endBySignalAtExit(signal);
      } else {
        interrupted.discard_as_unraisable("closing a nuvhub.Bus at exit");
      }
    }
  }
  noteHowTheScriptEnded();
}

bool Bus::inOwnProcess() const { return ::getpid() == owner_; }

void Bus::refuseInAnotherProcess() const {
  if (inOwnProcess()) return;
  throw HubFailure(HubFailure::Kind::Port, "the bus on " + displayPortName(port_) +
                                               " was opened in process " + std::to_string(owner_) +
                                               ", not in this one (" + std::to_string(::getpid()) +
                                               "): a forked process opens a Bus of its own");
}

void Bus::logDiagnostics() {
  std::vector<std::string> lines;
  {
    const std::lock_guard lock(diagnosticsMutex_);
    lines.swap(diagnostics_);
  }
  for (const auto& line : lines) logAt("warning", line);
}

std::vector<HubStop> Bus::closeAndWarn() {
  const auto unconfirmed = close();
  // A signal that came meanwhile is acted on after the diagnostics are logged and the hubs
  // left on are named: both run Python code, in which it would end them instead.
  std::optional<pyb::error_already_set> interrupted;
  if (PyErr_CheckSignals() != 0) interrupted.emplace();
  logDiagnostics();
  if (!unconfirmed.empty()) {
    const auto text = unconfirmedText(unconfirmed, displayPortName(port_));
    logAt("error", text);  // every time, whatever the warning filters
    warnOutputs(text);
  }
  if (interrupted) {
    interrupted->restore();
    throw pyb::error_already_set();
  }
  return unconfirmed;
}

std::vector<HubStop> Bus::unconfirmed() const {
  if (heldByThisThread()) return unconfirmed_;
  const std::lock_guard lock(mutex_);
  return unconfirmed_;
}

bool Bus::isClosed() const {
  // In a forked child it is unusable, and its lock may be held for good.
  if (!inOwnProcess()) return true;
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
  // A forked child's exit leaves the parent's outputs alone.
  if (!inOwnProcess()) return {};
  refuseInsideACall("closing the bus");
  return withoutGil([this] { return switchOffAndClose(); });
}

std::vector<HubStop> Bus::switchOffAndClose() {
  std::vector<HubStop> unconfirmed;
  {
    const std::lock_guard lock(mutex_);
    if (closed_) return {};
    closed_ = true;
    if (!keepOutputs_ && comm_->isOpen()) {
      comm_->resumeExchanges();
      const auto hubs = hubsWithOutputs();
      for (const auto& stop : stopEveryHub(*comm_, hubs)) {
        if (!stop.stopped) unconfirmed.push_back(stop);
      }
    } else if (!keepOutputs_) {
      // The port failed: nothing can reach the hubs.
      for (const auto hub : hubsWithOutputs()) {
        unconfirmed.push_back({hub, false, "the serial port failed and was closed"});
      }
    }
    unconfirmed_ = unconfirmed;
    probedBuses_.clear();
    lastHeard_.clear();
    comm_->closeActivePort();
    givePortBack();
  }
  stopWatching(*this);
  return unconfirmed;
}

void Bus::noteEnabled(Output output) {
  enabled_.insert(output);
  if (lastHeard_.contains(output.hub)) return;
  // A guard that fired before the hub had an output on through this Bus is old news: cleared
  // on the hub (and kept for the script's next status()), so that it is not taken for one
  // that fires from now on.
  if (comm_->isAnswering(output.hub)) {
    const auto status = readStatus(output.hub, false);
    if (status && (*status & kGuardFired) != 0) readStatus(output.hub, true);
  }
  lastHeard_[output.hub] = Clock::now();
  guardHubs();
  outputsChanged();
}

void Bus::noteDisabled(Output output) {
  enabled_.erase(output);
  if (std::none_of(enabled_.begin(), enabled_.end(),
                   [&](const Output& on) { return on.hub == output.hub; })) {
    lastHeard_.erase(output.hub);
    guardHubs();
  }
}

void Bus::noteHeard(std::uint8_t hub) {
  if (const auto heard = lastHeard_.find(hub); heard != lastHeard_.end()) {
    heard->second = Clock::now();
  }
}

void Bus::noteFound(const std::vector<std::uint8_t>& hubs) {
  found_.insert(hubs.begin(), hubs.end());
  guardHubs();
  outputsChanged();
}

void Bus::guardHubs() {
  std::set<std::uint8_t> hubs = found_;
  for (const auto& [hub, heard] : lastHeard_) hubs.insert(hub);
  comm_->guardHubs({hubs.begin(), hubs.end()});
}

std::optional<int> Bus::readStatus(std::uint8_t hub, bool clear) {
  GetModuleStatus message;
  message.payload.clearStatus = clear ? 1 : 0;
  const auto result = comm_->sendAndReceive(message, hub);
  const auto* answer = result.as<GetModuleStatus_RSP>();
  if (answer == nullptr) return std::nullopt;
  const int status = static_cast<int>(answer->payload.statusWord.toInt());
  if (!clear) return status;
  auto& unread = unreadStatus_[hub];
  unread.first |= status;
  unread.second |= static_cast<int>(answer->payload.motorAlerts.toInt());
  return status;
}

std::pair<int, int> Bus::takeUnreadStatus(std::uint8_t hub) {
  const auto unread = unreadStatus_.find(hub);
  if (unread == unreadStatus_.end()) return {0, 0};
  const auto bits = unread->second;
  unreadStatus_.erase(unread);
  return bits;
}

void Bus::checkGuard(std::uint8_t hub) {
  const auto heard = lastHeard_.find(hub);
  if (heard == lastHeard_.end() || Clock::now() - heard->second < kQuietBeforeCheck) return;
  const auto status = readStatus(hub, false);
  if (!status) return;  // the call meets the silence itself
  heard->second = Clock::now();
  if ((*status & kGuardFired) == 0) return;
  // Said once: the bit is cleared on the hub (its bits kept for the next status()).
  readStatus(hub, true);
  noteStopped(hub);
  throw HubFailure(HubFailure::Kind::GuardTripped,
                   "hub " + std::to_string(hub) +
                       " cut its motors and servos itself: its guard fired (status bit 1), "
                       "since it heard nothing for its keep-alive timeout. They are off now; "
                       "enable them again to go on",
                   hub);
}

bool Bus::keepHubsAlive() {
  const std::unique_lock lock(mutex_, std::try_to_lock);
  // A call holds the link: its exchanges keep the hubs alive meanwhile.
  if (!lock.owns_lock()) return true;
  if (closed_ || (lastHeard_.empty() && found_.empty()) || !comm_->isOpen()) return false;
  static_cast<void>(comm_->pause(std::chrono::milliseconds(0)));
  return true;
}

void Bus::noteStopped(std::uint8_t hub) {
  std::erase_if(enabled_, [hub](const Output& output) { return output.hub == hub; });
  if (lastHeard_.erase(hub) != 0) guardHubs();
}

std::vector<std::uint8_t> Bus::hubsWithOutputs() const {
  std::vector<std::uint8_t> hubs;
  for (const auto& output : enabled_) {
    // Comparing with the last entry is enough because the set sorts by hub first: outputs on hubs
    // 1, 1 and 2 give 1, 2.
    if (hubs.empty() || hubs.back() != output.hub) hubs.push_back(output.hub);
  }
  return hubs;
}

Bus::ProbedBus& Bus::probedBus(std::uint8_t hub, std::uint8_t bus) {
  auto& probed = probedBuses_[{hub, bus}];
  if (!probed.channel) probed.channel = std::make_unique<I2CChannel>(*comm_, bus, hub);
  return probed;
}

void Bus::runLocked(const std::function<void(NUVcomm&, Interruption&)>& work, bool& interrupted,
                    std::exception_ptr& failure) {
  Interruption interruption;
  std::unique_lock lock(mutex_, std::defer_lock);
  while (!lock.try_lock_for(Interruption::kPollInterval)) {
    if (interruption.interrupted()) {
      interrupted = true;
      return;
    }
  }
  const Holding holding(holder_);
  if (closed_ || !comm_->isOpen()) {
    failure = std::make_exception_ptr(HubFailure(
        HubFailure::Kind::Port, closed_ ? "the bus on " + displayPortName(port_) + " is closed"
                                        : "the serial port " + displayPortName(port_) +
                                              " failed and was closed; open a new Bus"));
    return;
  }
  interruption.attach(*comm_);
  try {
    work(*comm_, interruption);
  } catch (const LinkError& error) {
    failure = std::make_exception_ptr(failureOf(error, *comm_, std::nullopt));
  } catch (const SerialError& error) {
    failure = std::make_exception_ptr(HubFailure(HubFailure::Kind::Port, error.what()));
  } catch (...) {
    failure = std::current_exception();
  }
  interrupted = interruption.interrupted();
  interruption.stopping();
}

}  // namespace nuv::py
