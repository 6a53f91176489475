#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "console/core/ConnectionInfo.h"
#include "console/core/ConsoleView.h"
#include "console/core/HubJob.h"
#include "console/core/HubRounds.h"
#include "console/core/HubRunner.h"
#include "console/core/ReadingsHub.h"
#include "console/core/StatusTexts.h"
#include "selftest/SelfTest.h"

namespace nuv::console {

// The console's states and their transitions, without widgets: CONNECT, the tick and its
// job list, E-STOP, a lost port, the flash, the self-test and closing. The window is a
// ConsoleView; the hub work runs on a HubRunner; results come back through `toGui`, which
// runs them on the GUI thread (tests run them when they choose).
//
// The phases are those of the window's state table: Started (no hub yet), Connected
// (hubs, the tick running) and Stopped (after E-STOP: hubs kept, stale). Besides the
// phase, a CONNECT, an E-STOP routine, a self-test or a flash can be under way. Every job
// the controller posts reports its end however it ends (HubJob.h), so each of them ends,
// whatever was queued, dropped, cut or thrown meanwhile, in one of the three phases with
// every button usable.
class ConsoleController {
 public:
  enum class Phase { Started, Connected, Stopped };
  using Job = HubRunner::Work;
  using GuiPost = console::GuiPost;

  // The keep-alive round publishes its readings to `readings`.
  ConsoleController(ConsoleView& view, HubRunner& runner, GuiPost toGui, ReadingsHub& readings);

  // "CONNECT": discovers the hubs on the hub thread. Found: the columns, the keep-alive job
  // appended to the job list, the tick; a hub that was live and did not answer is stopped
  // (and named in the note when it does not confirm). None found: a message saying why;
  // hubs that may be live are stopped (the E-STOP routine). Clicked while a stop's retries
  // still run, it runs after them.
  void connectClicked();
  // "E-STOP": every motor and servo of every hub that may be live disabled (answering hubs
  // first), the job list emptied, the port closed. The window shows the stopped state once
  // the answering hubs confirmed; hubs that did not are named beside it and retried in the
  // background, the note then says how that ended.
  void emergencyStopClicked();
  // The 500 ms tick: runs the job list on the hub thread, behind any command.
  void tick();

  // "Flash" with a valid file: the E-STOP routine, then `enterBootLoader` on the hub
  // thread. CONNECT stays off until flashFinished(); when `enterBootLoader` throws or never
  // runs, the flash ends at once and `failed` hears why.
  void flashRequested(Job enterBootLoader, std::function<void(const std::string&)> failed = {});
  void flashFinished();
  [[nodiscard]] bool flashing() const { return flashing_; }

  // The window closes. Hubs that may be live are stopped first by the E-STOP routine (one
  // already under way runs to its end, retries included); then no hub work runs any more and
  // the view hears closingFinished(), with the hubs that stop could not confirm. Nothing else
  // reaches the hubs from this call on.
  void close();
  [[nodiscard]] bool closing() const { return closing_; }
  // The console goes without its close request (its owner is destroyed): the hub work is
  // cut short and nothing more reaches the hubs; hubs that may be live are left as they are.
  void shutDownNow();

  // "Self-test…": the hub self-test of hub `module` (with the motors only when
  // options.runMotors), as one command. Until it ends, the channel tabs, CONNECT and a
  // second self-test rest, and the tick's work waits behind it; E-STOP, Flash and closing
  // end it at once (the report says so). On the GUI thread `listener.check` sees each check
  // as it ends and `listener.done` the report (its bench.bridgeSerial that of the port's
  // bridge), or `listener.failed` what the self-test threw. The panels show off the channels
  // whose switch-off the hub confirmed. When the report says outputs may still be enabled, or
  // the self-test threw, that hub is stopped and named in the note if it does not confirm.
  // False when no self-test can start now.
  struct SelfTestListener {
    std::function<void(const selftest::SelfTestCheck&)> check;
    std::function<void(const selftest::SelfTestReport&)> done;
    std::function<void(const std::string&)> failed;
  };
  bool selfTestRequested(int module, const selftest::SelfTestOptions& options,
                         SelfTestListener listener);
  [[nodiscard]] bool selfTesting() const { return selfTest_.has_value(); }
  // The self-test the controller runs: selftest::runSelfTest unless replaced.
  using SelfTestRun = std::function<selftest::SelfTestReport(
      NUVcomm&, std::uint8_t, const selftest::SelfTestOptions&,
      const std::function<void(const selftest::SelfTestCheck&)>&)>;
  void setSelfTestRun(SelfTestRun run) { selfTestRun_ = std::move(run); }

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
  // The E-STOP routine still retries hubs that did not confirm (the window shows Stopped).
  [[nodiscard]] bool stopRetrying() const { return stop_ == Stop::Retrying; }

 private:
  // The hub work of one job, and what the GUI thread does with its end. The end of a job
  // that is no longer awaited (`run` replaced, the window closed) is dropped.
  template <class Result>
  Job job(std::function<Result(HubSession&)> work,
          std::function<void(const JobEnd<Result>&)> ended);

  void connectFinished(const JobEnd<ConnectOutcome>& end);
  void tickFinished(const JobEnd<KeepAliveOutcome>& end);
  // The E-STOP routine.
  void runStopRoutine();
  void quickRoundFinished(const std::vector<HubStop>& soFar);
  void stopFinished(const JobEnd<std::vector<HubStop>>& end);
  void showStoppedPhase();
  void finishClosing();

  struct SelfTestEnd {
    selftest::SelfTestReport report;
    // When the report says outputs may still be enabled: how the hub's stop went.
    std::optional<std::vector<HubStop>> hubStop;
  };
  void selfTestFinished(unsigned run, const JobEnd<SelfTestEnd>& end);
  struct PendingSelfTest {
    unsigned run;
    int module;
    selftest::SelfTestOptions options;
    SelfTestListener listener;
  };
  // A self-test an E-STOP dropped before it began: every check skipped.
  selftest::SelfTestReport droppedSelfTestReport(const PendingSelfTest& dropped) const;
  // Stops hub `module` after its self-test threw.
  void stopHubAfterSelfTest(int module);
  // A stop of one hub ended: its panels show it off, or the note names it.
  void showHubStop(int module, const std::vector<HubStop>& stops);

  // E-STOP, CONNECT and closing end a recording: the file is closed cleanly.
  void endRecording();
  void refreshWindow();

  ConsoleView& view_;
  HubRunner& runner_;
  GuiPost toGui_;
  ReadingsHub& readings_;
  SelfTestRun selfTestRun_ = selftest::runSelfTest;

  Phase phase_ = Phase::Started;
  ConnectionInfo hubs_;
  bool keepAliveJob_ = false;
  Job refresh_;
  std::string status_ = kDisconnected;
  WindowState shown_;

  // What is under way, each by the run number of the job whose end is awaited (0: none).
  unsigned runs_ = 0;
  unsigned connectRun_ = 0;
  unsigned tickRun_ = 0;
  unsigned flashRun_ = 0;
  unsigned stopRun_ = 0;
  // The E-STOP routine: its quick round (the window waits), then the retries of the hubs
  // that did not confirm (the window shows Stopped).
  enum class Stop { None, QuickRound, Retrying };
  Stop stop_ = Stop::None;
  bool flashing_ = false;
  std::function<void(const std::string&)> flashFailed_;
  bool closing_ = false;     // close() was called; the stop it called for may still run
  bool closed_ = false;      // no hub work any more
  std::string closingNote_;  // the closing stop's note: hubs that may still be live

  std::optional<PendingSelfTest> selfTest_;
};

}  // namespace nuv::console
