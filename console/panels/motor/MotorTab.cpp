#include "console/panels/motor/MotorTab.h"

#include <QGridLayout>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSlider>
#include <cmath>
#include <iostream>
#include <optional>
#include <string>

#include "console/core/HubJob.h"
#include "console/core/HubReading.h"
#include "console/panels/SetThenEnable.h"
#include "console/panels/motor/MotorReadout.h"
#include "console/tabs/TabHost.h"
#include "console/widgets/FailureText.h"
#include "console/widgets/PanelWidgets.h"
#include "device/NUVModule.h"
#include "link/LinkError.h"

namespace nuv::console {
namespace {

constexpr int kMotorsPerHub = static_cast<int>(Module::kMotors);

// Power, then enable, to one motor; then the panel shows whether the hub confirmed both.
TabHost::HubWork drive(TabHost& app, QPointer<MotorPanel> panel, int module, int motor,
                       double power) {
  return setThenEnable(
      app, panel, module, [motor](Module& hub) -> Motor& { return hub.motors()[motor]; },
      "the power", [power](Motor& output) { output.setPower(power); });
}

// One slider drag per motor waits in the hub queue at a time; the latest value wins.
std::string dragKey(int module, int motor) {
  // The space between the numbers keeps keys distinct: module 1, motor 12 and module 11, motor 2
  // would otherwise both end in "112".
  return "motor " + std::to_string(module) + " " + std::to_string(motor);
}

// What a read gave: the readout text, and the value when there is one.
struct ReadOutcome {
  QString text;
  // Empty when the read failed; `text` then holds the reason, which is shown but not published as
  // a reading.
  std::optional<std::int64_t> value;
};

// The value `read` gives, or why it could not be read; nothing when the read was cut
// short (by E-STOP or a command), which tells nothing of the motor.
template <class Read>
std::optional<ReadOutcome> readValue(Read read) {
  try {
    const std::int64_t value = read();
    return ReadOutcome{readoutValue(value), value};
  } catch (const LinkError& failure) {
    if (failure.reason() == LinkError::Reason::Cancelled) return std::nullopt;
    return ReadOutcome{failureText(failure), std::nullopt};
  }
}

}  // namespace

MotorTab::MotorTab(TabHost& app)
    : app_(app),
      targets_([&app](HubRunner::Work work) { app.hubWork(std::move(work)); },
               [&app](std::function<void()> action) { app.onGui(std::move(action)); },
               [this](int module, int motor, bool commandEnded) {
                 showTarget(module, motor, commandEnded);
               }) {}

void MotorTab::build(QWidget* frame, const ConnectionInfo& hubs) {
  Motor_packs.clear();
  ++builds_;
  drivesPending_.assign(static_cast<std::size_t>(hubs.moduleCount() * kMotorsPerHub), 0);
  targets_.reset(hubs.moduleCount());
  auto* grid = new QGridLayout(frame);
  for (int module = 0; module < hubs.moduleCount(); ++module) {
    for (int motor = 0; motor < kMotorsPerHub; ++motor) {
      auto* motorPanel = new MotorPanel({
          [this, module, motor](int value) { speedMotorSlider(value, module, motor); },
          [this, module, motor] { speedMotorEntry(motor, module); },
          [this, module, motor] { javaMotorEntry(motor, module); },
          [this, module, motor](int mode) { modeChosen(mode, module, motor); },
          [this, module, motor] { targetEntered(motor, module); },
      });
      motorPanel->setCaption(module, motor);
      addPanelFrame(*grid, motor, module, *motorPanel);
      Motor_packs.emplace_back(motorPanel);
    }
  }
}

void MotorTab::showAnswering(const std::vector<bool>& answering) {
  nuv::console::showAnswering(answering, [this](int module) {
    std::vector<QWidget*> panels;
    for (int motor = 0; motor < kMotorsPerHub; ++motor) panels.push_back(panel(module, motor));
    return panels;
  });
}

void MotorTab::showSwitchedOff(int module, std::uint8_t motors, std::uint8_t /*servos*/) {
  for (int motor = 0; motor < kMotorsPerHub; ++motor) {
    if ((motors & (1u << motor)) == 0) continue;
    MotorPanel* motorPanel = panel(module, motor);
    // The report was read before that command ran: the command's own end tells.
    if (motorPanel == nullptr || commandPending(module, motor)) continue;
    const QSignalBlocker quiet(&motorPanel->speedSlider());
    motorPanel->speedSlider().setValue(0);
    writeNumber(motorPanel->speedEntry(), 0.0);
    targets_.switchedOff(module, motor);
  }
}

void MotorTab::modeChosen(int mode, int module, int motor) {
  MotorPanel* motorPanel = panel(module, motor);
  if (motorPanel == nullptr) return;
  // The mode change sets the power to 0 with the disable: so does the slider, at once, as
  // for any command the panel sends (a refusal frames the panel).
  {
    const QSignalBlocker quiet(&motorPanel->speedSlider());
    motorPanel->speedSlider().setValue(0);
    writeNumber(motorPanel->speedEntry(), 0.0);
  }
  targets_.chooseMode(module, motor, static_cast<MotorTargets::Mode>(mode));
  installRefresh(motor, module);
}

void MotorTab::targetEntered(int motor, int module) {
  MotorPanel* motorPanel = panel(module, motor);
  const MotorTargets::State* state = targets_.state(module, motor);
  if (motorPanel == nullptr || state == nullptr) return;
  const QString text = motorPanel->targetEntry().text();
  const auto target = typedNumber(text);
  // Whole counts: a fraction is dropped toward zero, as the wire does.
  if (!target || std::abs(*target) > 1e12 ||
      !targets_.setTarget(module, motor, static_cast<std::int64_t>(*target))) {
    std::cout << "Invalid target entered: " << text.toStdString() << std::endl;
    return;
  }
  installRefresh(motor, module);
}

void MotorTab::showTarget(int module, int motor, bool commandEnded) {
  MotorPanel* motorPanel = panel(module, motor);
  const MotorTargets::State* state = targets_.state(module, motor);
  if (motorPanel == nullptr || state == nullptr) return;
  using Confirmation = MotorTargets::Confirmation;
  if (commandEnded) {
    const bool modeFailed = state->modeConfirmation == Confirmation::Failed;
    const bool targetFailed = state->target && state->targetConfirmation == Confirmation::Failed;
    showCommandConfirmed(*motorPanel, modeFailed     ? std::optional(state->modeFailure)
                                      : targetFailed ? std::optional(state->targetFailure)
                                                     : std::nullopt);
  }
  // The velocity the panel shows running and whether its mode is the hub's, for whoever
  // checks the panel against the hub.
  const bool running = state->mode == MotorTargets::Mode::Velocity && state->target &&
                       state->targetConfirmation == Confirmation::Confirmed && !state->switchedOff;
  motorPanel->setProperty("velocityTarget", running ? *state->target : 0);
  motorPanel->setProperty("modeConfirmed", state->modeConfirmation == Confirmation::Confirmed);
  motorPanel->showTarget(QString::fromStdString(targets_.text(module, motor)),
                         static_cast<int>(state->mode));
  motorPanel->showProgress(QString::fromStdString(targets_.progressText(module, motor)));
}

void MotorTab::speedMotorSlider(int value, int module, int motor) {
  MotorPanel* motorPanel = panel(module, motor);
  if (motorPanel == nullptr) return;
  writeNumber(motorPanel->speedEntry(), static_cast<double>(value) / MotorPanel::kFullPower);
  app_.hubWorkCoalesced(dragKey(module, motor),
                        counted(module, motor, drive(app_, motorPanel, module, motor, value)));
  targets_.driven(module, motor);
  installRefresh(motor, module);
}

void MotorTab::speedMotorEntry(int motor, int module) {
  MotorPanel* motorPanel = panel(module, motor);
  if (motorPanel == nullptr) return;
  moveSlider(motorPanel->speedSlider(), 0);
  writeNumber(motorPanel->speedEntry(), 0);
  app_.hubWork(counted(module, motor, drive(app_, motorPanel, module, motor, 0)));
  targets_.driven(module, motor);
  installRefresh(motor, module);
}

void MotorTab::javaMotorEntry(int motor, int module) {
  MotorPanel* motorPanel = panel(module, motor);
  if (motorPanel == nullptr) return;
  const QString text = motorPanel->speedEntry().text();
  const auto speed = typedNumber(text);
  if (!speed) {
    std::cout << "Invalid speed entered: " << text.toStdString() << std::endl;
    return;
  }
  // No command is queued here. The slider's change leads to speedMotorSlider(), which sends the
  // power and installs the refresh. A typed 0.5 moves the slider to 16000, and its range ends at
  // 32000 either way.
  moveSlider(motorPanel->speedSlider(), *speed * MotorPanel::kFullPower);
}

void MotorTab::updateMotorLabels(int motor, int module, MotorTargets::Asked asked,
                                 HubSession& session) {
  const MotorTargets::Mode mode = asked.mode;
  Module* hub = session.module(module);
  if (hub == nullptr) return;
  Motor& channel = hub->motors()[motor];
  const auto current = readValue([&channel] { return channel.getCurrent(); });
  if (!current) return;
  const auto position = readValue([&channel] { return channel.getPosition(); });
  if (!position) return;
  std::optional<MotorTargets::Progress> progress;
  if (mode != MotorTargets::Mode::ConstantPower) {
    progress = MotorTargets::readProgress(channel, mode);
    if (!progress) return;
  }
  std::vector<Reading> values;
  const std::string name = "motor " + std::to_string(motor);
  if (current->value) values.push_back(readingOf(*hub, name, "current", *current->value, "mA"));
  if (position->value)
    values.push_back(readingOf(*hub, name, "encoder", *position->value, "count"));
  if (progress && progress->velocity)
    values.push_back(readingOf(*hub, name, "velocity", *progress->velocity, "counts/s"));
  app_.publish(std::move(values));
  app_.onGui([this, module, motor, asked, progress = std::move(progress),
              text = motorReadout(current->text, position->text)]() mutable {
    MotorPanel* motorPanel = panel(module, motor);
    if (motorPanel == nullptr) return;
    motorPanel->showReadout(text);
    if (progress) targets_.progressRead(module, motor, asked, std::move(*progress));
  });
}

void MotorTab::installRefresh(int motor, int module) {
  app_.replaceJobs([this, motor, module, asked = targets_.asked(module, motor)](
                       HubSession& session) { updateMotorLabels(motor, module, asked, session); });
}

HubRunner::Work MotorTab::counted(int module, int motor, HubRunner::Work work) {
  const auto index = static_cast<std::size_t>(module * kMotorsPerHub + motor);
  if (index >= drivesPending_.size()) return work;
  ++drivesPending_[index];
  // A job that reports its end once, however it goes: run after the drive, or dropped with
  // it unrun (a later drag, an E-STOP). A drive that throws drops it too, and the exception
  // goes on to the hub thread, which reports it as before.
  auto ended =
      reportingJob<bool>([this](std::function<void()> action) { app_.onGui(std::move(action)); },
                         [](HubSession&) { return true; },
                         [this, index, build = builds_](const JobEnd<bool>&) {
                           if (build == builds_ && drivesPending_[index] > 0)
                             --drivesPending_[index];
                         });
  return [work = std::move(work), ended = std::move(ended)](HubSession& session) {
    work(session);
    ended(session);
  };
}

bool MotorTab::commandPending(int module, int motor) const {
  const auto index = static_cast<std::size_t>(module * kMotorsPerHub + motor);
  if (index < drivesPending_.size() && drivesPending_[index] > 0) return true;
  const MotorTargets::State* state = targets_.state(module, motor);
  // A target enables the motor once the hub holds it.
  return state != nullptr && state->target &&
         state->targetConfirmation == MotorTargets::Confirmation::Pending;
}

MotorPanel* MotorTab::panel(int module, int motor) const {
  // A negative index turns into a huge unsigned value and fails the bounds check. Module 1, motor
  // 2 gives kMotorsPerHub + 2. The stored QPointer yields nullptr once its panel has been
  // destroyed.
  const auto index = static_cast<std::size_t>(module * kMotorsPerHub + motor);
  return index < Motor_packs.size() ? Motor_packs[index].data() : nullptr;
}

}  // namespace nuv::console
