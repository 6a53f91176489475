#include "console/core/ConsoleController.h"

#include <chrono>
#include <iostream>
#include <memory>

#include "console/core/StatusTexts.h"

namespace nuv::console {

ConsoleController::ConsoleController(ConsoleView& view, HubRunner& runner, GuiPost toGui,
                                     ReadingsHub& readings)
    : view_(view), runner_(runner), toGui_(std::move(toGui)), readings_(readings) {
  refreshWindow();
}

void ConsoleController::connectClicked() {
  if (connecting_ || stopping_ || flashing_ || selfTest_ || closed_) return;
  connecting_ = true;
  endRecording();
  // The tick rests until the hubs are known again; a tick's result still to come is
  // about the hubs before.
  ++generation_;
  tickRunning_ = false;
  refreshWindow();
  runner_.command([this, generation = generation_](HubSession& session) {
    const auto outcome = connectHubs(session);
    toGui_([this, generation, outcome] {
      if (generation == generation_) connectFinished(outcome);
    });
  });
}

void ConsoleController::connectFinished(const ConnectOutcome& outcome) {
  connecting_ = false;
  if (outcome.kind == ConnectOutcome::Kind::Found) {
    hubs_ = outcome.hubs;
    phase_ = Phase::Connected;
    // A repeated CONNECT starts over: one keep-alive job, fresh panels, one tick.
    replaceJobs();
    status_ = kDisconnected;  // until the first tick
    view_.showNote("");
    refreshWindow();
    view_.buildColumns(hubs_);
    if (!tickRunning_) view_.scheduleTick();
    return;
  }
  if (outcome.kind == ConnectOutcome::Kind::Cancelled) return refreshWindow();
  const std::string text = connectFailureText(outcome);
  std::cout << "CONNECT: " << text << std::endl;
  view_.reportConnectFailure(text);
  if (phase_ == Phase::Connected) {
    // The hubs connected before no longer answer: they were stopped on the hub thread.
    stopFinished(outcome.earlierHubsStopped);
    return;
  }
  refreshWindow();
}

void ConsoleController::tick() {
  if (phase_ != Phase::Connected || connecting_ || stopping_ || closed_ || tickRunning_) return;
  if (!keepAliveJob_) return;
  tickRunning_ = true;
  runner_.background([this, generation = generation_, refresh = refresh_](HubSession& session) {
    const auto outcome = keepAliveRound(session);
    readings_.publish(outcome.readings);
    // The refresh is cut short with the round; a cut refresh shows nothing.
    if (refresh && !outcome.serialFault && !outcome.cut) refresh(session);
    toGui_([this, generation, outcome] {
      if (generation != generation_) return;
      tickFinished(outcome);
    });
  });
}

void ConsoleController::tickFinished(const KeepAliveOutcome& outcome) {
  tickRunning_ = false;
  if (outcome.serialFault) {
    runStopRoutine();
    return;
  }
  if (!outcome.cut) {
    status_ = connectionStatus(outcome.answering, hubs_.addresses);
    view_.showAnswering(outcome.answering);
    view_.showLinkHealth(outcome.health);
    refreshWindow();
  }
  if (phase_ == Phase::Connected && !stopping_) view_.scheduleTick();
}

void ConsoleController::emergencyStopClicked() {
  if (stopping_ || closed_) return;
  runStopRoutine();
}

void ConsoleController::runStopRoutine(Job then) {
  // Whatever was queued is dropped: a CONNECT, an INIT, the tick's work.
  ++generation_;
  connecting_ = false;
  tickRunning_ = false;
  stopping_ = true;
  keepAliveJob_ = false;
  refresh_ = nullptr;
  endRecording();
  view_.showNote(stoppingNote({}));
  refreshWindow();
  const unsigned selfTestRun = selfTest_ ? selfTest_->run : 0;
  runner_.emergency([this, generation = generation_, then, selfTestRun](HubSession& session) {
    // A self-test under way has ended and reported by now; one still queued was dropped.
    if (selfTestRun != 0) toGui_([this, selfTestRun] { selfTestDropped(selfTestRun); });
    const auto stops = stopAllHubs(session, [&](const std::vector<HubStop>& soFar) {
      toGui_([this, generation, soFar] {
        if (generation == generation_) view_.showNote(stoppingNote(soFar));
      });
    });
    toGui_([this, generation, stops] {
      if (generation == generation_) stopFinished(stops);
    });
    if (then) then(session);
  });
}

void ConsoleController::stopFinished(const std::vector<HubStop>& stops) {
  stopping_ = false;
  phase_ = Phase::Stopped;
  status_ = kDisconnected;
  keepAliveJob_ = false;
  refresh_ = nullptr;
  const std::string note = stopNote(stops);
  if (!note.empty()) std::cout << "E-STOP: " << note << std::endl;
  view_.showNote(note);
  refreshWindow();
  view_.showStopped();
}

void ConsoleController::flashRequested(Job enterBootLoader) {
  if (closed_) return;
  flashing_ = true;
  runStopRoutine(std::move(enterBootLoader));
}

void ConsoleController::flashFinished() {
  flashing_ = false;
  refreshWindow();
}

void ConsoleController::close() {
  closed_ = true;
  endRecording();
  ++generation_;
  keepAliveJob_ = false;
  refresh_ = nullptr;
  runner_.shutDown();
}

bool ConsoleController::selfTestRequested(int module, const selftest::SelfTestOptions& options,
                                          SelfTestListener listener) {
  if (!shown_.selfTestEnabled || module < 0 || module >= hubs_.moduleCount()) return false;
  const unsigned run = ++selfTestRuns_;
  selfTest_ = PendingSelfTest{run, module, options, std::move(listener)};
  refreshWindow();
  const std::uint8_t address = hubs_.addresses[static_cast<std::size_t>(module)];
  runner_.command([this, run, address, options](HubSession& session) {
    const auto report = selftest::runSelfTest(
        *session.commMod, address, options, [&](const selftest::SelfTestCheck& check) {
          toGui_([this, run, check] {
            if (!closed_ && selfTest_ && selfTest_->run == run && selfTest_->listener.check) {
              selfTest_->listener.check(check);
            }
          });
        });
    toGui_([this, run, report] { selfTestFinished(run, report); });
  });
  return true;
}

void ConsoleController::selfTestFinished(unsigned run, const selftest::SelfTestReport& report) {
  if (!selfTest_ || selfTest_->run != run || closed_) return;
  const PendingSelfTest finished = std::move(*selfTest_);
  selfTest_.reset();
  view_.showSwitchedOff(finished.module);
  refreshWindow();
  if (finished.listener.done) finished.listener.done(report);
}

void ConsoleController::selfTestDropped(unsigned run) {
  if (!selfTest_ || selfTest_->run != run) return;
  selftest::SelfTestReport report;
  report.hubAddress = hubs_.addresses[static_cast<std::size_t>(selfTest_->module)];
  report.startedAt = std::chrono::system_clock::now();
  report.motorsRun = selfTest_->options.runMotors;
  report.motorPower = selfTest_->options.runMotors ? selfTest_->options.motorPower : 0;
  report.stoppedByEmergencyStop = true;
  for (auto& name : selftest::selfTestPlan(selfTest_->options)) {
    report.checks.push_back(
        {std::move(name), selftest::Verdict::Skip, "", "", "not run: stopped by E-STOP"});
  }
  selfTestFinished(run, report);
}

void ConsoleController::endRecording() {
  if (!readings_.recording()) return;
  readings_.stopRecording();
  view_.showRecordingStopped();
}

void ConsoleController::command(Job work) {
  if (!closed_) runner_.command(std::move(work));
}

void ConsoleController::commandCoalesced(const std::string& key, Job work) {
  if (!closed_) runner_.commandCoalesced(key, std::move(work));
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
  const bool stoppedOrStopping = phase_ == Phase::Stopped || stopping_;
  state.status = status_;
  state.emergencyStopEnabled = !stoppedOrStopping && !closed_;
  state.channelTabsEnabled = !stoppedOrStopping && !selfTest_;
  state.connectEnabled = !connecting_ && !stopping_ && !flashing_ && !selfTest_ && !closed_;
  state.selfTestEnabled = phase_ == Phase::Connected && !connecting_ && !stopping_ && !flashing_ &&
                          !selfTest_ && !closed_;
  shown_ = state;
  view_.show(state);
}

}  // namespace nuv::console
