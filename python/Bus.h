#pragma once

#include <pybind11/pybind11.h>
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "device/EmergencyStop.h"
#include "device/I2CChannel.h"
#include "link/NUVcomm.h"
#include "python/Errors.h"
#include "python/Interruption.h"
#include "python/ReleasedGil.h"
#include "sensors/SensorKind.h"

namespace nuv::py {

// A motor or servo output of one hub.
struct Output {
  enum class Kind { Motor, Servo };
  std::uint8_t hub = 0;
  Kind kind = Kind::Motor;
  std::uint8_t channel = 0;

  auto operator<=>(const Output&) const = default;
};

// One open hub port as a script uses it: the exchange engine, the outputs the script
// enabled through it, and the I2C drivers it brought up.
//
// Thread-safe: calls from several Python threads take turns on the link (run()), and the
// module's keep-alive thread keeps the hubs with outputs on alive between them. One Bus per
// port in a process: a second one on the same device is refused. A Bus belongs to the
// process that opened it: in a forked child every call raises PortError and closing it
// there touches nothing.
class Bus {
 public:
  // Opens `port`, or the first port whose USB serial number marks a hub. Releases the GIL
  // meanwhile. Throws HubFailure (Port) when there is no hub port, when another Bus holds
  // the port, or when it cannot be opened.
  Bus(std::optional<std::string> port, bool keepOutputs);
  // closeAndWarn(); only closes the port when Python cannot hear it any more.
  ~Bus();
  Bus(const Bus&) = delete;
  Bus& operator=(const Bus&) = delete;

  // The port in use, a network port as displayPortName() shows it (without its files).
  [[nodiscard]] std::string port() const;
  [[nodiscard]] bool keepsOutputs() const { return keepOutputs_; }
  [[nodiscard]] bool isClosed() const;

  // Runs `work(comm)` as one call on the link and returns its result: with the GIL
  // released, after the calls of other threads, and cut short by Ctrl-C (KeyboardInterrupt
  // is raised then, whatever `work` ended with). `work` may use the outputs and the driver
  // caches below. Hub failures come out as HubFailure. Needs the GIL. Throws
  // std::runtime_error (RuntimeError) on the thread whose call holds the link already: from
  // a callback of that call, which would otherwise wait for itself.
  template <class Work>
  auto run(Work work) -> std::invoke_result_t<Work, NUVcomm&, Interruption&>;

  // Unless the bus keeps its outputs: disables every motor and servo of each hub on which
  // the script enabled one, as E-STOP does (every disable with its retransmissions), and
  // returns the hubs that did not confirm it. Then closes the port. Later calls raise
  // PortError. Needs the GIL (releases it while it works); does nothing when closed already.
  // Refused as run() is, from a callback of a call.
  std::vector<HubStop> close();
  // close(), then nuvhub.OutputsWarning naming each hub that did not confirm; returns them.
  // A Ctrl-C (or ending signal) that came during the switch-off raises its exception
  // (error_already_set) afterwards. Needs the GIL.
  std::vector<HubStop> closeAndWarn();
  // What the switch-off of close() could not confirm (empty before it and when all was).
  [[nodiscard]] std::vector<HubStop> unconfirmed() const;

  // For `work`, which holds the link. An output about to be enabled: from now on its hub
  // is kept alive and watched for its guard.
  void noteEnabled(Output output);
  void noteDisabled(Output output);
  // A hub whose every output is confirmed off.
  void noteStopped(std::uint8_t hub);
  // The hubs that answered a Discovery of this Bus: kept alive from now on too, as the
  // console keeps the hubs it found, so that their guards do not fire while the script
  // runs (a self-test of one hub takes longer than the others' timeout).
  void noteFound(const std::vector<std::uint8_t>& hubs);
  // The hub answered an exchange of this call.
  void noteHeard(std::uint8_t hub);
  // Before a call on `hub`, for `work`: when the hub has outputs on and was not heard for a
  // while, reads its status (keeping the bits for the next status()); throws HubFailure
  // (GuardTripped) once when its guard cut the outputs meanwhile, which it then counts off.
  void checkGuard(std::uint8_t hub);
  // Hands the engine's diagnostics noted since the last time to the `nuvhub` logger. Needs
  // the GIL.
  void logDiagnostics();
  // The status bits a read of the Bus's own cleared on `hub`, for the script's next read,
  // which they join; forgotten now.
  std::pair<int, int> takeUnreadStatus(std::uint8_t hub);

  // For the keep-alive thread, without the GIL: sends the keep-alives that are due unless a
  // call holds the link. Whether it keeps hubs alive (or might: the link was busy).
  bool keepHubsAlive();
  // The hubs the script enabled a motor or servo of, and has not seen switched off.
  [[nodiscard]] std::vector<std::uint8_t> hubsWithOutputs() const;

  // An I2C bus of a hub with the driver a probe brought up on it.
  struct ProbedBus {
    std::unique_ptr<I2CChannel> channel;
    std::optional<SensorKind> sensor;  // the sensor that came up, if any
  };
  ProbedBus& probedBus(std::uint8_t hub, std::uint8_t bus);
  // Whether the IMU of `hub` was brought up through this bus.
  std::set<std::uint8_t>& imusReady() { return imusReady_; }

 private:
  using Clock = std::chrono::steady_clock;

  // Whether this is the process that opened the bus.
  [[nodiscard]] bool inOwnProcess() const;
  // Throws HubFailure (Port) in a forked child.
  void refuseInAnotherProcess() const;
  // The hub's status word; nothing when it did not answer. Cleared when `clear`, with its
  // bits kept in unreadStatus_ for the script. Other bits are left on the hub for the
  // self-test and the script to read.
  std::optional<int> readStatus(std::uint8_t hub, bool clear);
  // Tells NUVcomm's guard which hubs to keep alive: those found and those with outputs on.
  void guardHubs();
  // Runs `work` with the link held (the caller released the GIL); its exception is kept.
  void runLocked(const std::function<void(NUVcomm&, Interruption&)>& work, bool& interrupted,
                 std::exception_ptr& failure);
  // close() without Python: the switch-off and the closing. Needs no GIL.
  std::vector<HubStop> switchOffAndClose();
  // Takes the port off the registry of open ports.
  void givePortBack();
  // Whether the call holding the link is this thread's (a callback of it is running).
  [[nodiscard]] bool heldByThisThread() const {
    return holder_.load() == std::this_thread::get_id();
  }
  // Throws std::runtime_error when this thread's call holds the link: `what` cannot wait for it.
  void refuseInsideACall(const std::string& what) const;

  // Held by pointer so that a forked child can leave it alone (its line is the parent's).
  std::unique_ptr<NUVcomm> comm_;
  pid_t owner_;
  std::string port_;
  std::string portKey_;  // the device as the registry of open ports knows it
  bool keepOutputs_;
  mutable std::timed_mutex mutex_;       // the link; guards everything below
  std::atomic<std::thread::id> holder_;  // the thread whose call holds it
  bool closed_ = false;
  std::vector<HubStop> unconfirmed_;
  // The engine's diagnostics, noted by whichever thread runs an exchange (without the GIL)
  // until a Python thread logs them.
  std::mutex diagnosticsMutex_;
  std::vector<std::string> diagnostics_;
  std::set<Output> enabled_;
  std::map<std::uint8_t, Clock::time_point> lastHeard_;  // the hubs with outputs on
  std::set<std::uint8_t> found_;
  std::map<std::uint8_t, std::pair<int, int>> unreadStatus_;  // status word, motor alerts
  std::map<std::pair<std::uint8_t, std::uint8_t>, ProbedBus> probedBuses_;
  std::set<std::uint8_t> imusReady_;
};

// Closes every Bus still open (closeAndWarn) while Python can still hear the warnings:
// run at interpreter exit, before the objects of a script that never closed its Bus go.
void closeEveryBus();

template <class Work>
auto Bus::run(Work work) -> std::invoke_result_t<Work, NUVcomm&, Interruption&> {
  using Result = std::invoke_result_t<Work, NUVcomm&, Interruption&>;
  refuseInAnotherProcess();
  refuseInsideACall("a call on the bus");
  if (PyErr_CheckSignals() != 0) throw pybind11::error_already_set();
  [[maybe_unused]] std::conditional_t<std::is_void_v<Result>, bool, std::optional<Result>> result{};
  bool interrupted = false;
  std::exception_ptr failure;
  withoutGil([&] {
    runLocked(
        [&](NUVcomm& comm, Interruption& interruption) {
          if constexpr (std::is_void_v<Result>) {
            work(comm, interruption);
          } else {
            result.emplace(work(comm, interruption));
          }
        },
        interrupted, failure);
  });
  // Python's handler of the signal that cut the call short runs now: KeyboardInterrupt,
  // nuvhub.Terminated, or the script's own, after which the call ends as it ended. Before
  // the diagnostics are logged: logging runs Python code, where the handler would run
  // instead and its exception be lost.
  std::optional<pybind11::error_already_set> signalled;
  if (interrupted && PyErr_CheckSignals() != 0) signalled.emplace();
  logDiagnostics();
  if (signalled) {
    signalled->restore();
    throw pybind11::error_already_set();
  }
  if (failure) std::rethrow_exception(failure);
  if constexpr (!std::is_void_v<Result>) return std::move(*result);
}

}  // namespace nuv::py
