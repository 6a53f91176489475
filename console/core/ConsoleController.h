#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "console/core/ConnectionInfo.h"
#include "console/core/ConsoleView.h"
#include "console/core/HubRounds.h"
#include "console/core/HubRunner.h"
#include "console/core/ReadingsHub.h"
#include "console/core/StatusTexts.h"
#include "selftest/SelfTest.h"

namespace nuv::console {

// The console's states and their transitions, without widgets: CONNECT, the tick and its
// job list, E-STOP, a lost port, the flash and closing. The window is a ConsoleView; the
// hub work runs on a HubRunner; results come back through `toGui`, which runs them on
// the GUI thread (tests run them when they choose).
//
// The phases are those of the window's state table: Started (no hub yet), Connected
// (hubs, the tick running) and Stopped (after E-STOP: hubs kept, stale). Besides the
// phase, a CONNECT, an E-STOP routine or a flash can be under way; each ends, whatever
// was queued or dropped meanwhile, in one of the three phases with every button usable.
class ConsoleController {
 public:
  enum class Phase { Started, Connected, Stopped };
  using Job = HubRunner::Work;
  using GuiPost = std::function<void(std::function<void()>)>;

  // The keep-alive round publishes its readings to `readings`.
  ConsoleController(ConsoleView& view, HubRunner& runner, GuiPost toGui, ReadingsHub& readings);

  // "CONNECT": discovers the hubs on the hub thread. Found: the columns, the keep-alive job
  // appended to the job list, the tick. None found: a message saying why; hubs that were
  // connected are stopped (the E-STOP routine) and the window shows the stopped state.
  void connectClicked();
  // "E-STOP": every motor and servo of every hub disabled (answering hubs first), the
  // job list emptied, the port closed; the window shows the stopped state once the hubs
  // have answered, and beside it any hub that did not confirm.
  void emergencyStopClicked();
  // The 500 ms tick: runs the job list on the hub thread, behind any command.
  void tick();

  // "Flash" with a valid file: the E-STOP routine, then `enterBootLoader` on the hub
  // thread. CONNECT stays off until flashFinished().
  void flashRequested(Job enterBootLoader);
  void flashFinished();
  [[nodiscard]] bool flashing() const { return flashing_; }

  // The window closes: the job list is emptied, no hub work runs any more (nothing is
  // sent to the hubs) and the port is closed.
  void close();

  // "Self-test…": the hub self-test of hub `module` (with the motors only when
  // options.runMotors), as one command. Until it ends, the channel tabs, CONNECT and a
  // second self-test rest, and the tick's work waits behind it; E-STOP, Flash and closing
  // end it at once (the report says so). On the GUI thread `listener.check` sees each check
  // as it ends and `listener.done` the report; then the view learns that the hub's motors
  // and servos were switched off. False when no self-test can start now.
  struct SelfTestListener {
    std::function<void(const selftest::SelfTestCheck&)> check;
    std::function<void(const selftest::SelfTestReport&)> done;
  };
  bool selfTestRequested(int module, const selftest::SelfTestOptions& options,
                         SelfTestListener listener);
  [[nodiscard]] bool selfTesting() const { return selfTest_.has_value(); }

  // A hub took a new address (the hubs' addresses by module number).
  void addressesChanged(std::vector<std::uint8_t> addresses) {
    hubs_.addresses = std::move(addresses);
  }

  // A panel's command to the hubs, ahead of the tick's work.
  void command(Job work);
  void commandCoalesced(const std::string& key, Job work);
  // The keep-alive job followed by `refresh`, if any.
  void replaceJobs(Job refresh = nullptr);
  [[nodiscard]] std::size_t jobCount() const;

  [[nodiscard]] Phase phase() const { return phase_; }
  [[nodiscard]] const ConnectionInfo& hubs() const { return hubs_; }
  [[nodiscard]] const WindowState& windowState() const { return shown_; }

 private:
  void connectFinished(const ConnectOutcome& outcome);
  void tickFinished(const KeepAliveOutcome& outcome);
  // The E-STOP routine; `then` runs on the hub thread after it.
  void runStopRoutine(Job then = nullptr);
  void stopFinished(const std::vector<HubStop>& stops);
  void refreshWindow();

  // The self-test's report reaches its listener, once; the hub's panels show it off.
  void selfTestFinished(unsigned run, const selftest::SelfTestReport& report);
  // A self-test an E-STOP dropped before it began: every check skipped.
  void selfTestDropped(unsigned run);

  // E-STOP, CONNECT and closing end a recording: the file is closed cleanly.
  void endRecording();

  ConsoleView& view_;
  HubRunner& runner_;
  GuiPost toGui_;
  ReadingsHub& readings_;

  Phase phase_ = Phase::Started;
  ConnectionInfo hubs_;
  bool keepAliveJob_ = false;
  Job refresh_;
  std::string status_ = kDisconnected;
  WindowState shown_;

  // What is under way; each result carries the generation it was started in, and a
  // result of an earlier generation (cut short by E-STOP) is dropped.
  bool connecting_ = false;
  bool stopping_ = false;
  bool tickRunning_ = false;
  bool flashing_ = false;
  bool closed_ = false;
  unsigned generation_ = 0;

  struct PendingSelfTest {
    unsigned run;
    int module;
    selftest::SelfTestOptions options;
    SelfTestListener listener;
  };
  std::optional<PendingSelfTest> selfTest_;
  unsigned selfTestRuns_ = 0;
};

}  // namespace nuv::console
