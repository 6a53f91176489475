#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "selftest/SelfTest.h"
#include "tests/safety/Bench.h"
#include "tests/safety/Figures.h"
#include "tests/safety/KeepAliveWatch.h"

namespace nuv::safety {

// The invariants' names, as violations and --ignore give them (see Watch).
inline const std::string kInvariants[] = {"stopped",    "settles",   "panels",
                                          "keep-alive", "confirmed", "guard"};

// An invariant that did not hold: which one, and what the hubs and the console showed.
struct Violation {
  std::string invariant;
  std::string detail;
};

// The invariants of the console, checked against the simulated hubs' own state:
//
// - "stopped": after E-STOP (and a lost port, a flash), a CONNECT that drops hubs, a
//   closed window and the end of a self-test, every answering hub has its motors and
//   servos disabled, or the console names it in the note beside the status;
// - "settles": the console comes to rest in a state of its table (Started, Connected,
//   Stopped) with CONNECT usable, and E-STOP and the tabs as the state has them;
// - "panels": no motor panel shows 0 while its motor is enabled with non-zero power;
// - "keep-alive": while Connected, every hub without a link fault of its own receives a
//   packet at least every 600 ms;
// - "confirmed": nothing is shown as done that the hub did not confirm: a motor or servo
//   panel not marked unconfirmed shows what its hub runs, a self-test report's switch-offs
//   happened, a recording whose writes fail does not go on as if they did not;
// - "guard": the hubs guard themselves as hub firmware does (2500 ms): no hub's guard
//   cuts its outputs while the console is Connected, unless the hub had a link fault of its
//   own meanwhile (a guard firing on a connected console is a keep-alive cadence fault);
//   and after every way out (a stop, closing the window) every output of every hub, those
//   the console could not reach included, is off within the guard's timeout plus 0.5 s,
//   unless a CONNECT has found the hubs again meanwhile;
// - "addresses": every hub keeps the address it has (no step asks for another), so each
//   answers where the console and the bench know it.
//
// Some hold at a moment (the stop when the window shows it); others eventually, once the
// console is left alone: those the watch waits for, with a deadline, before the next step.
class Watch {
 public:
  using Clock = std::chrono::steady_clock;
  // How long the console may take to come to rest when left alone, and to show what the
  // hubs did: far beyond any wait of its own, so only a console that never gets there fails.
  static constexpr std::chrono::seconds kSettleDeadline{15};
  // A self-test is one long command: on a hub that answers late each of its exchanges may
  // take all its retransmissions, so it is given this long before it counts as stuck.
  static constexpr std::chrono::seconds kSelfTestDeadline{120};
  // A flash reads every setting of the hub before and writes each back after: long work on
  // a hub that answers late, as a self-test is.
  static constexpr std::chrono::seconds kFlashDeadline{120};
  // How long a "settle" step waits for a self-test: the steps then go on beside it (an
  // E-STOP or a close may end it), and the end of the run waits for it in full.
  static constexpr std::chrono::seconds kSelfTestPatience{1};
  static constexpr std::chrono::seconds kShowDeadline{10};

  // Violations of the `ignored` invariants are counted, not reported.
  Watch(Bench& bench, Figures& figures, std::set<std::string> ignored = {});
  ~Watch();
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;

  // Watches the console the bench has open now (a new one after every close).
  void attach();

  // The steps tell what they do:
  // CONNECT, E-STOP or Flash is clicked: the hubs' keep-alive watch pauses until the
  // next CONNECT has found them.
  void interrupting();
  // The window was closed: once the console fell silent, the hubs it had must be stopped.
  void windowClosed();
  // The cable was pulled: no hub answers from now on.
  void cablePulled();
  // Asks for the self-test of `module`; when the console takes it, its report is checked
  // when it comes.
  void startSelfTest(int module, const selftest::SelfTestOptions& options);
  // A servo slider or typed width was sent: its panel now claims that width.
  void servoCommanded(int module, int servo);
  // The recording's disk is full from now on (or has room again).
  void diskFull(bool full);

  // After every step: the traffic since, what holds at any time, what was left to
  // hold eventually.
  void afterStep();
  // Leaves the console alone until it is at rest, or a self-test has run kSelfTestPatience
  // longer; the "settles" invariant when it is not.
  void settle();
  // Leaves the console alone until it is at rest (or, given a patience, until a self-test
  // runs past it); the "settles" invariant when it is not.
  void awaitRest(std::optional<Clock::time_point> selfTestPatience = std::nullopt);
  // How long the console may take to come to rest from here: longer while a self-test runs.
  std::chrono::seconds settleDeadline();
  // The end of the run: the keep-alive gaps up to now, and the console comes to rest.
  void finish();

  [[nodiscard]] const std::optional<Violation>& violation() const { return violation_; }

 private:
  struct Obligation {
    std::string invariant;
    // What is still wrong; nothing once it holds.
    std::function<std::optional<std::string>()> unmet;
    Clock::time_point deadline;
    Clock::time_point since = Clock::now();
    // The time allowed counts from the console's last packet instead (so long as it keeps
    // sending, up to kSettleDeadline more): a hub's guard only runs in silence.
    bool fromLastPacket = false;
  };
  struct SelfTestRun {
    unsigned run = 0;
    int module = 0;
    std::uint8_t address = 0;
    std::set<int> motorsEnabled;  // channels the run switched on
    std::set<int> servosEnabled;
  };

  void fail(std::string invariant, std::string detail);
  // An ignored invariant is not waited for either.
  [[nodiscard]] bool ignored(const std::string& invariant) const {
    return ignored_.count(invariant) != 0;
  }
  void count() { ++figures_.checks; }

  void onConnected();
  void onStopped();
  void selfTestDone(unsigned run, const selftest::SelfTestReport& report);
  void selfTestFailed(unsigned run);
  // After a self-test that ended without a report, the console stops its hub or names it.
  void expectHubStopped(std::uint8_t address, std::string after);

  // Takes the traffic since the last call to the keep-alive watch and the self-test.
  void drainTraffic();
  void keepAliveFailed(const std::optional<std::string>& failure);

  [[nodiscard]] bool atRest();
  [[nodiscard]] std::string unrest();
  [[nodiscard]] bool connectedPhase();
  [[nodiscard]] bool noteNames(std::uint8_t address);
  // Hubs (by address) with outputs still running that the note does not name.
  [[nodiscard]] std::optional<std::string> unnamedRunning(const std::set<std::uint8_t>& hubs,
                                                          bool answeringOnly);
  void checkTable();
  void checkPanels();
  void checkAddresses();
  [[nodiscard]] std::optional<Violation> panelMismatch();
  void checkRecording();
  void awaitObligations();
  // When an obligation fails that still does not hold.
  [[nodiscard]] Clock::time_point dueBy(const Obligation& due) const;
  // The "guard" invariant while Connected: the guard cuts since the last look.
  void checkGuard();
  // The "guard" invariant after a way out: every output off within the guard's timeout.
  void expectGuardedOff(const std::string& after);

  Bench& bench_;
  Figures& figures_;
  const std::set<std::string> ignored_;
  KeepAliveWatch keepAlive_;
  std::optional<Violation> violation_;
  std::vector<Obligation> obligations_;

  // The hubs of the console now open: every one it connected, and its current list.
  std::set<std::uint8_t> connected_;
  std::vector<std::uint8_t> listed_;
  bool connectWhileConnected_ = false;

  Clock::time_point lastTraffic_ = Clock::now();

  std::optional<SelfTestRun> selfTest_;
  // When the console's hub thread began the self-test it asked for (its clock's ticks): the
  // enables on the wire from then on are the test's, those before were queued ahead of it.
  // Shared with the hub thread, which may outlive the watch.
  std::shared_ptr<std::atomic<Clock::rep>> selfTestBegan_ =
      std::make_shared<std::atomic<Clock::rep>>(0);
  unsigned selfTestRuns_ = 0;
  std::set<std::pair<int, int>> commandedServos_;

  bool diskFull_ = false;
  std::uint64_t publishedAtFill_ = 0;

  std::optional<Clock::time_point> unsettledSince_;

  // Each hub's guard cuts at the last look, and since when the console was Connected then.
  std::map<std::uint8_t, unsigned> guardCuts_;
  Clock::time_point guardLookedAt_ = Clock::now();
  std::optional<Clock::time_point> connectedSince_;
  unsigned connects_ = 0;  // CONNECTs that found hubs
};

}  // namespace nuv::safety
