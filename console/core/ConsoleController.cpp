#include "console/core/ConsoleController.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <variant>

#include "console/core/StatusTexts.h"
#include "device/NUVModule.h"

namespace nuv::console {
namespace {

// Every channel of a hub, as switched-off bits.
constexpr std::uint8_t kAllMotors = (1u << Module::kMotors) - 1;
constexpr std::uint8_t kAllServos = (1u << Module::kServos) - 1;

bool everyHubConfirmed(const std::vector<HubStop>& stops) {
  return std::all_of(stops.begin(), stops.end(), [](const HubStop& stop) { return stop.stopped; });
}

}  // namespace

ConsoleController::ConsoleController(ConsoleView& view, HubRunner& runner, GuiPost toGui,
                                     ReadingsHub& readings)
    : view_(view), runner_(runner), toGui_(std::move(toGui)), readings_(readings) {
  refreshWindow();
}

template <class Result>
ConsoleController::Job ConsoleController::job(std::function<Result(HubSession&)> work,
                                              std::function<void(const JobEnd<Result>&)> ended) {
  return reportingJob<Result>(toGui_, std::move(work),
                              [this, ended = std::move(ended)](const JobEnd<Result>& end) {
                                if (!closed_) ended(end);
                              });
}

void ConsoleController::connectClicked() {
  if (connectRun_ != 0 || flashing_ || selfTest_ || closing_) return;
  endRecording();
  // The tick rests until the hubs are known again; a tick's end still to come is about the
  // hubs before.
  tickRun_ = 0;
  const unsigned run = connectRun_ = ++runs_;
  refreshWindow();
  // Behind a stop under way: it ends first.
  runner_.command(job<ConnectOutcome>(connectHubs, [this, run](const JobEnd<ConnectOutcome>& end) {
    if (run == connectRun_) connectFinished(end);
  }));
}

void ConsoleController::connectFinished(const JobEnd<ConnectOutcome>& end) {
  connectRun_ = 0;
  if (!end.result) {
    const std::string text = "CONNECT failed: " + end.failure;
    view_.diagnose(text);
    view_.reportConnectFailure(text);
    if (phase_ == Phase::Started) return refreshWindow();
    // What the hubs were left in is not known: those that may be live are stopped.
    status_ = kDisconnected;
    return runStopRoutine();
  }
  const ConnectOutcome& outcome = *end.result;
  switch (outcome.kind) {
    case ConnectOutcome::Kind::Found: {
      hubs_ = outcome.hubs;
      phase_ = Phase::Connected;
      // A repeated CONNECT starts over: one keep-alive job, fresh panels, one tick.
      replaceJobs();
      status_ = kDisconnected;  // until the first tick
      const std::string note = stopNote(outcome.hubsStopped, hubs_.addresses);
      if (!note.empty()) view_.diagnose("CONNECT: " + note);
      view_.showNote(note);
      refreshWindow();
      view_.buildColumns(hubs_);
      view_.scheduleTick();
      return;
    }
    case ConnectOutcome::Kind::Cancelled:
      return refreshWindow();
    case ConnectOutcome::Kind::NoHubPort:
    case ConnectOutcome::Kind::CannotOpen:
    case ConnectOutcome::Kind::NoHubAnswered:
    case ConnectOutcome::Kind::InBootLoader:
      break;
  }
  const std::string text = connectFailureText(outcome);
  view_.diagnose("CONNECT: " + text);
  view_.reportConnectFailure(text);
  if (!outcome.hubsToStop) return refreshWindow();
  // The hubs connected before no longer answer: never "Connected" with no hub; they are
  // stopped.
  status_ = kDisconnected;
  runStopRoutine();
}

void ConsoleController::tick() {
  if (phase_ != Phase::Connected || connectRun_ != 0 || stop_ != Stop::None || closing_ ||
      tickRun_ != 0 || !keepAliveJob_) {
    return;
  }
  const unsigned run = tickRun_ = ++runs_;
  runner_.background(job<KeepAliveOutcome>(
      [&readings = readings_, refresh = refresh_](HubSession& session) {
        auto outcome = keepAliveRound(session);
        readings.publish(outcome.readings);
        // The refresh is cut short with the round; a cut refresh shows nothing.
        if (refresh && !outcome.serialFault && !outcome.cut) refresh(session);
        return outcome;
      },
      [this, run](const JobEnd<KeepAliveOutcome>& end) {
        if (run == tickRun_) tickFinished(end);
      }));
}

void ConsoleController::tickFinished(const JobEnd<KeepAliveOutcome>& end) {
  tickRun_ = 0;
  if (!end.result) {
    // Nothing is known of the hubs' answers; the next tick tries again.
    status_ = "Keep-alive round failed: " + end.failure;
    view_.diagnose(status_);
    refreshWindow();
    view_.scheduleTick();
    return;
  }
  const KeepAliveOutcome& outcome = *end.result;
  if (outcome.serialFault) return runStopRoutine();
  if (!outcome.cut) {
    status_ = connectionStatus(outcome.answering, hubs_.addresses);
    view_.showAnswering(outcome.answering);
    view_.showLinkHealth(outcome.health);
  }
  if (!outcome.keepAliveTimedOut.empty()) {
    // The console's keep-alives came too late for these hubs: their outputs are off.
    const std::string note = keepAliveTimedOutNote(outcome.keepAliveTimedOut, hubs_.addresses);
    view_.diagnose(note);
    view_.showNote(note);
    for (const auto address : outcome.keepAliveTimedOut) {
      const auto listed = std::find(hubs_.addresses.begin(), hubs_.addresses.end(), address);
      if (listed == hubs_.addresses.end()) continue;
      view_.showSwitchedOff(static_cast<int>(listed - hubs_.addresses.begin()), kAllMotors,
                            kAllServos);
    }
  }
  if (!outcome.cut) refreshWindow();
  view_.scheduleTick();
}

void ConsoleController::emergencyStopClicked() {
  if (closing_ || stop_ == Stop::QuickRound) return;
  runStopRoutine();
}

void ConsoleController::runStopRoutine() {
  // Whatever was queued is dropped: a CONNECT, an INIT, the tick's work.
  connectRun_ = 0;
  tickRun_ = 0;
  keepAliveJob_ = false;
  refresh_ = nullptr;
  endRecording();
  stop_ = Stop::QuickRound;
  const unsigned run = stopRun_ = ++runs_;
  view_.showNote(stoppingNote({}, hubs_.addresses));
  refreshWindow();
  // A self-test under way ends at once and reports; one still queued is dropped and
  // reports so. A stop still retrying is not cut short: this one runs after it.
  runner_.emergency(job<std::vector<HubStop>>(
      [this, run](HubSession& session) {
        return stopAllHubs(session, [this, run](const std::vector<HubStop>& soFar) {
          toGui_([this, run, soFar] {
            if (run == stopRun_ && !closed_) quickRoundFinished(soFar);
          });
        });
      },
      [this, run](const JobEnd<std::vector<HubStop>>& end) {
        if (run == stopRun_) stopFinished(end);
      }));
}

void ConsoleController::quickRoundFinished(const std::vector<HubStop>& soFar) {
  view_.showNote(stoppingNote(soFar, hubs_.addresses));
  // Every hub confirmed: the end follows at once, once the port is closed.
  if (everyHubConfirmed(soFar)) return;
  // The answering hubs are stopped: the window is the user's again while the others are
  // retried.
  stop_ = Stop::Retrying;
  showStoppedPhase();
}

void ConsoleController::showStoppedPhase() {
  phase_ = Phase::Stopped;
  status_ = kDisconnected;
  refreshWindow();
  view_.showStopped();
}

void ConsoleController::stopFinished(const JobEnd<std::vector<HubStop>>& end) {
  const bool shown = stop_ == Stop::Retrying;
  stop_ = Stop::None;
  stopRun_ = 0;
  const std::string note =
      end.result
          ? stopNote(*end.result, hubs_.addresses)
          : "NOT CONFIRMED STOPPED, may still be live: every hub; the stop failed: " + end.failure;
  if (!note.empty()) view_.diagnose("E-STOP: " + note);
  view_.showNote(note);
  if (closing_) closingNote_ = note;
  if (shown) {
    refreshWindow();
  } else {
    showStoppedPhase();
  }
  if (closing_) finishClosing();
}

void ConsoleController::flashRequested(Job enterBootLoader,
                                       std::function<void(const std::string&)> failed) {
  if (closing_ || flashing_) return;
  flashing_ = true;
  flashFailed_ = std::move(failed);
  // A stop under way is the flash's stop: the boot-loader entry waits for its end.
  if (stop_ == Stop::None) runStopRoutine();
  refreshWindow();
  const unsigned run = flashRun_ = ++runs_;
  runner_.command(job<std::monostate>(
      [enterBootLoader = std::move(enterBootLoader)](HubSession& session) {
        enterBootLoader(session);
        return std::monostate{};
      },
      [this, run](const JobEnd<std::monostate>& end) {
        if (run != flashRun_ || end.result) return;
        view_.diagnose("Flash: could not enter the boot loader: " + end.failure);
        flashFinished();
        if (flashFailed_) flashFailed_(end.failure);
      }));
}

void ConsoleController::flashFinished() {
  flashing_ = false;
  flashRun_ = 0;
  refreshWindow();
}

void ConsoleController::close() {
  if (closing_) return;
  closing_ = true;
  endRecording();
  keepAliveJob_ = false;
  refresh_ = nullptr;
  tickRun_ = 0;
  refreshWindow();
  // A stop under way runs to its end, retries included; closing goes on after it.
  if (stop_ != Stop::None) return;
  if (phase_ == Phase::Connected || connectRun_ != 0) return runStopRoutine();
  finishClosing();
}

void ConsoleController::shutDownNow() {
  if (closed_) return;
  closing_ = true;
  closed_ = true;
  endRecording();
  runner_.shutDown();
}

void ConsoleController::finishClosing() {
  closed_ = true;
  runner_.shutDown();
  view_.closingFinished(closingNote_);
}

bool ConsoleController::selfTestRequested(int module, const selftest::SelfTestOptions& options,
                                          SelfTestListener listener) {
  if (!shown_.selfTestEnabled || module < 0 || module >= hubs_.moduleCount()) return false;
  const unsigned run = ++runs_;
  selfTest_ = PendingSelfTest{run, module, options, std::move(listener)};
  refreshWindow();
  const std::uint8_t address = hubs_.addresses[static_cast<std::size_t>(module)];
  runner_.command(job<SelfTestEnd>(
      [this, run, address, options, runTest = selfTestRun_](HubSession& session) {
        SelfTestEnd end;
        end.report = runTest(
            *session.commMod, address, options, [this, run](const selftest::SelfTestCheck& check) {
              toGui_([this, run, check] {
                if (!closing_ && selfTest_ && selfTest_->run == run && selfTest_->listener.check) {
                  selfTest_->listener.check(check);
                }
              });
            });
        end.report.bench.bridgeSerial = session.commMod->bridgeSerial();
        // After an E-STOP the stop's own sweep follows.
        if (end.report.outputsMayBeEnabled && !end.report.stoppedByEmergencyStop) {
          end.hubStop = stopEveryHub(*session.commMod, std::array{address});
        }
        return end;
      },
      [this, run](const JobEnd<SelfTestEnd>& end) { selfTestFinished(run, end); }));
  return true;
}

void ConsoleController::selfTestFinished(unsigned run, const JobEnd<SelfTestEnd>& end) {
  if (!selfTest_ || selfTest_->run != run) return;
  const PendingSelfTest finished = std::move(*selfTest_);
  selfTest_.reset();
  if (closing_) return;
  if (end.result) {
    const auto& report = end.result->report;
    view_.showSwitchedOff(finished.module, report.motorsSwitchedOff, report.servosSwitchedOff);
    if (end.result->hubStop) showHubStop(finished.module, *end.result->hubStop);
    refreshWindow();
    if (finished.listener.done) finished.listener.done(report);
    return;
  }
  if (end.dropped) {
    // Only an E-STOP drops a self-test that has not begun.
    refreshWindow();
    if (finished.listener.done) finished.listener.done(droppedSelfTestReport(finished));
    return;
  }
  view_.diagnose("Self-test: " + end.failure);
  stopHubAfterSelfTest(finished.module);
  refreshWindow();
  if (finished.listener.failed) finished.listener.failed(end.failure);
}

selftest::SelfTestReport ConsoleController::droppedSelfTestReport(
    const PendingSelfTest& dropped) const {
  selftest::SelfTestReport report;
  report.hubAddress = hubs_.addresses[static_cast<std::size_t>(dropped.module)];
  report.startedAt = std::chrono::system_clock::now();
  report.motorsRun = dropped.options.runMotors;
  report.motorPower = dropped.options.runMotors ? dropped.options.motorPower : 0;
  report.stoppedByEmergencyStop = true;
  for (auto& name : selftest::selfTestPlan(dropped.options)) {
    report.checks.push_back(
        {std::move(name), selftest::Verdict::Skip, "", "", "not run: stopped by E-STOP"});
  }
  return report;
}

void ConsoleController::stopHubAfterSelfTest(int module) {
  // Under an E-STOP the stop's own sweep takes care of the hub.
  if (phase_ != Phase::Connected || stop_ != Stop::None) return;
  const std::uint8_t address = hubs_.addresses[static_cast<std::size_t>(module)];
  runner_.command(job<std::vector<HubStop>>(
      [address](HubSession& session) {
        return stopEveryHub(*session.commMod, std::array{address});
      },
      [this, module](const JobEnd<std::vector<HubStop>>& end) {
        if (end.result) {
          showHubStop(module, *end.result);
        } else if (!end.dropped) {
          view_.showNote(
              "NOT CONFIRMED STOPPED, may still be live: " +
              hubName(hubs_.addresses[static_cast<std::size_t>(module)], hubs_.addresses) +
              "; its stop failed: " + end.failure);
        }
      }));
}

void ConsoleController::showHubStop(int module, const std::vector<HubStop>& stops) {
  if (everyHubConfirmed(stops)) {
    view_.showSwitchedOff(module, kAllMotors, kAllServos);
    return;
  }
  const std::string note = stopNote(stops, hubs_.addresses);
  view_.diagnose("Stop: " + note);
  view_.showNote(note);
}

void ConsoleController::endRecording() {
  if (!readings_.recording()) return;
  readings_.stopRecording();
  view_.showRecordingStopped();
}

void ConsoleController::command(Job work) {
  if (!closing_) runner_.command(std::move(work));
}

void ConsoleController::commandCoalesced(const std::string& key, Job work) {
  if (!closing_) runner_.commandCoalesced(key, std::move(work));
}

void ConsoleController::replaceJobs(Job refresh) {
  keepAliveJob_ = true;
  refresh_ = std::move(refresh);
}

std::size_t ConsoleController::jobCount() const {
  return (keepAliveJob_ ? 1u : 0u) + (refresh_ ? 1u : 0u);
}

void ConsoleController::refreshWindow() {
  WindowState state;
  const bool stopped = phase_ == Phase::Stopped || stop_ == Stop::QuickRound;
  state.status = status_;
  state.emergencyStopEnabled = !stopped && !closing_;
  // While a CONNECT runs the panels rest: a command given now would meet the hubs as the
  // CONNECT leaves them, and the panel it came from would be rebuilt showing nothing.
  state.channelTabsEnabled = !stopped && !selfTest_ && connectRun_ == 0;
  state.connectEnabled =
      connectRun_ == 0 && stop_ != Stop::QuickRound && !flashing_ && !selfTest_ && !closing_;
  state.selfTestEnabled = phase_ == Phase::Connected && connectRun_ == 0 && stop_ == Stop::None &&
                          !flashing_ && !selfTest_ && !closing_;
  shown_ = state;
  view_.show(state);
}

}  // namespace nuv::console
