/*
 * Builds a simulated hub chain with a console window on it, injects link faults, and reads back
 * both what the hubs' outputs do and what the widgets show. The chain has to exist before the
 * console, because the session's port is the chain's pty path. Closing parks the window in closed_
 * until reopenConsole or replaceChain drops it, and quickAnswers_, bound to the NUVcomm inside the
 * window's session, is reset before that window dies. Silent, late and cable faults go both to the
 * chain and into a time-stamped record that linkFaultBetween and reachable query later. Waiting
 * runs a nested Qt event loop, so timers and queued work go on meanwhile.
 */
#include "tests/safety/Bench.h"

#include <QAction>
#include <QComboBox>
#include <QEventLoop>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>
#include <algorithm>
#include <memory>

#include "console/app/Tabs.h"
#include "console/firmware/FirmwareTab.h"
#include "console/firmware/SimulatedBridge.h"
#include "console/panels/motor/MotorPanel.h"
#include "console/panels/servo/ServoPanel.h"
#include "sim/SimulatedHub.h"

namespace nuv::safety {
namespace {

using console::Application;
using namespace std::chrono_literals;

// Far beyond a stop of two silent hubs: only a console that never ends reaches it.
constexpr auto kProgramEndDeadline = 30s;

// The order follows kAddresses, and `parent` is a position in this list, not a hub address: 0
// means the hub at address 2.
std::vector<sim::HubConfig> benchHubs() {
  sim::HubConfig first;
  first.address = Bench::kAddresses[0];
  first.chips = {{1, sim::ChipKind::Lumo}, {2, sim::ChipKind::Zent}, {3, sim::ChipKind::Kiro}};
  sim::HubConfig second;
  second.address = Bench::kAddresses[1];
  second.parent = 0;
  return {first, second};
}

// The simulated FT230X, which throws what no FTDI access should while `throws` is set: a
// fault in the flash job itself.
class FaultyBridge : public FtdiAccess {
 public:
  // The flag is shared with the bench, so setBridgeThrows still takes effect after the Firmware
  // tab has taken ownership of the bridge.
  FaultyBridge(std::shared_ptr<FtdiAccess> bridge, std::shared_ptr<bool> throws)
      : bridge_(std::move(bridge)), throws_(std::move(throws)) {}

  // The flag is read at each call, so the fault can come and go while the tab lives. Listing is
  // the one call that fails; the others pass straight through.
  std::vector<FtdiDevice> listDevices() override {
    if (*throws_) throw std::logic_error("the bridge's device list is corrupt");
    return bridge_->listDevices();
  }
  void open(const std::string& serialNumber, int baudRate) override {
    bridge_->open(serialNumber, baudRate);
  }
  void setCbusBitBang(std::uint8_t directionMask, std::uint8_t value) override {
    bridge_->setCbusBitBang(directionMask, value);
  }
  void writeCbus(std::uint8_t value) override { bridge_->writeCbus(value); }
  void close() override { bridge_->close(); }

 private:
  std::shared_ptr<FtdiAccess> bridge_;
  std::shared_ptr<bool> throws_;
};

// "Module: 1 Motors: 2" -> (1, 2); the servo pair's "Module: 1 Motors: 2 && 3" -> (1, 2).
std::optional<std::pair<int, int>> captionNumbers(const QString& caption) {
  // Anchored at the start but not at the end, which is what lets the servo caption's tail go
  // unread. Any other title gives nullopt.
  static const QRegularExpression pattern("^Module: (\\d+) Motors: (\\d+)");
  const auto match = pattern.match(caption);
  if (!match.hasMatch()) return std::nullopt;
  return std::pair{match.captured(1).toInt(), match.captured(2).toInt()};
}

}  // namespace

// Motors come first, then servos. Motor 0 enabled at power 8000 in mode 1 with target 500 reads
// "motor 0 enabled at power 8000 in velocity mode at 500". An enabled motor is listed even at
// power 0.
std::string HubOutputs::running() const {
  std::string text;
  const auto add = [&text](const std::string& item) { text += (text.empty() ? "" : ", ") + item; };
  for (std::size_t k = 0; k < motorEnabled.size(); ++k) {
    if (motorEnabled[k]) {
      add("motor " + std::to_string(k) + " enabled at power " + std::to_string(motorPower[k]) +
          (motorMode[k] == 1   ? " in velocity mode at " + std::to_string(motorTargetVelocity[k])
           : motorMode[k] == 2 ? " in position mode"
                               : ""));
    }
  }
  for (std::size_t s = 0; s < servoEnabled.size(); ++s) {
    if (servoEnabled[s]) {
      add("servo " + std::to_string(s) + " enabled at " + std::to_string(servoWidth[s]) + " us");
    }
  }
  return text;
}

Bench::Bench(Options options) : options_(std::move(options)) {
  startChain();
  openConsole();
}

Bench::~Bench() {
  // Without waiting for the console to end: its watch may be gone already.
  if (window_ != nullptr) window_->close();
  // Members die in reverse order of declaration, which would take window_ before quickAnswers_.
  // The explicit resets turn that round, so the policy scope ends while its NUVcomm still exists.
  quickAnswers_.reset();
  window_.reset();
  closed_.reset();
}

// The tap comes first because the chain logs into its stream. In replaceChain the old chain is
// destroyed before this call replaces the tap, so it cannot write to a stream that is gone.
// chainStart_ is the zero point for timeOf.
void Bench::startChain() {
  tap_ = std::make_unique<WireTap>();
  sim::ChainOptions chainOptions;
  chainOptions.jsonLog = &tap_->stream();
  chainOptions.seed = options_.seed;
  chainStart_ = Clock::now();
  chain_ = std::make_unique<sim::SimulatedChain>(benchHubs(), chainOptions);
}

void Bench::openConsole() {
  auto comm = std::make_unique<NUVcomm>();
  comm->setFixedPort(chain_->ptyPath());
  // The scope is made while `comm` is still at hand. Moving the unique_ptr into the session leaves
  // the NUVcomm object where it is, so the scope stays bound to it.
  quickAnswers_.emplace(*comm, ExchangePolicy{.transmissions = std::nullopt,
                                              .answerWait = kAnswerWait,
                                              .discoveryWait = kDiscoveryWait});
  window_ =
      std::make_unique<console::MainWindow>(std::make_unique<console::HubSession>(std::move(comm)));
  installTabs(app());
  // Replaces the Firmware tab's content after installTabs has filled the tabs. The chooser returns
  // the configured image without a dialog, and the wait function returns at once.
  console::FlashTools tools{
      std::make_shared<FaultyBridge>(console::simulatedBridge(*chain_), bridgeThrows_),
      {options_.flasherDirectory},
      [image = options_.firmwareImage](QWidget*) { return image; },
      [](std::chrono::milliseconds) {},
  };
  app().setTabContent(Application::kFirmwareTab,
                      std::make_unique<console::FirmwareTab>(app(), std::move(tools)));
  // Answering no is what makes closeWindow return false during a flash.
  window_->confirmQuitDuringFlash = [] { return false; };
  window_->recordingPath = [this] { return nextRecordingPath(); };
}

bool Bench::closeWindow() {
  // The window hides at once; the program ends once the console has stopped its hubs.
  auto ended = std::make_shared<bool>(false);
  // Both results are shared with the callbacks, which live in the window and so outlast this call
  // while the window is parked in closed_.
  auto warning = std::make_shared<QString>();
  window_->endProgram = [ended] { *ended = true; };
  window_->warnNotStopped = [warning](const QString& note) { *warning = note; };
  const QString shownAtClose = note();
  window_->close();
  // `ended` is tested too, since the console may already have finished inside close().
  if (!app().controller().closing() && !*ended) return false;  // refused during a flash
  // Bounded: a stop ends on its own, within seconds even with every hub silent.
  const auto deadline = Clock::now() + kProgramEndDeadline;
  while (!*ended && Clock::now() < deadline) run(10ms);
  closingNote_ = warning->isEmpty() ? shownAtClose : *warning;
  // From here consoleOpen() is false and the accessors that go through window_ must not be used
  // until a console is opened again. The object itself lives on in closed_.
  closed_ = std::move(window_);
  return true;
}

// The fault record is kept, because the chain is the same one and its faults are still in force.
void Bench::reopenConsole() {
  quickAnswers_.reset();
  closed_.reset();
  openConsole();
}

// The console goes before the chain that its port and bridge use. The fault record is emptied
// because the new chain starts without faults; a cablePulledAt_ left set would make every hub
// unreachable for good.
void Bench::replaceChain() {
  quickAnswers_.reset();
  closed_.reset();
  chain_.reset();
  linkFaults_.clear();
  cablePulledAt_.reset();
  startChain();
  openConsole();
}

void Bench::setSilent(std::uint8_t address, bool silent) {
  chain_->setSilent(address, silent);
  noteLinkFault(address, LinkFault::Silent, silent);
}

// Going from one delay to another keeps a single span open; a delay of zero closes it.
void Bench::setLate(std::uint8_t address, std::chrono::milliseconds delay) {
  chain_->setAnswerDelay(address, delay);
  noteLinkFault(address, LinkFault::Late, delay.count() > 0);
}

void Bench::pullCable() {
  chain_->pullCable();
  cablePulledAt_ = Clock::now();
}

// Keeps the rule that only the last span of a key can be open. Silent set at 1 s, set again at 2 s
// and cleared at 3 s gives one span from 1 s to 3 s. Clearing a fault that was never set leaves an
// empty list, which reachable allows for.
void Bench::noteLinkFault(std::uint8_t address, LinkFault fault, bool on) {
  auto& spans = linkFaults_[{address, fault}];
  const bool inForce = !spans.empty() && !spans.back().to;
  if (on && !inForce) spans.push_back({Clock::now(), std::nullopt});
  if (!on && inForce) spans.back().to = Clock::now();
}

// Both ends count. A span from 1.0 s to 1.4 s overlaps a query from 1.3 s to 1.9 s, but not one
// from 1.5 s on. A pulled cable counts for every address from that moment on, as no call here
// plugs it back into the same chain.
bool Bench::linkFaultBetween(std::uint8_t address, Clock::time_point from,
                             Clock::time_point to) const {
  if (cablePulledAt_ && *cablePulledAt_ <= to) return true;
  for (const auto& [key, spans] : linkFaults_) {
    if (key.first != address) continue;
    for (const auto& span : spans) {
      if (span.from <= to && (!span.to || *span.to >= from)) return true;
    }
  }
  return false;
}

// A late hub still counts as reachable. Silence is over once the last span has an end.
bool Bench::reachable(std::uint8_t address) const {
  if (cablePulledAt_) return false;
  const auto silent = linkFaults_.find({address, LinkFault::Silent});
  return silent == linkFaults_.end() || silent->second.empty() || silent->second.back().to;
}

// The number runs on across reopened consoles, so a new one does not write over an earlier
// recording.
QString Bench::nextRecordingPath() {
  return recordings_.filePath(QString("readings-%1.csv").arg(++recordingNumber_));
}

HubOutputs Bench::outputsOf(std::uint8_t address) {
  HubOutputs outputs;
  // Line noise can forge an answer to the Discovery, and the console then lists a hub that
  // is not there: it has no outputs to run.
  const auto onTheBus = chain_->hubAddresses();
  if (std::find(onTheBus.begin(), onTheBus.end(), address) == onTheBus.end()) return outputs;
  // Values are copied out inside the callback, so nothing refers to the hub's state once it
  // returns.
  chain_->withHub(address, [&outputs](sim::SimulatedHub& hub) {
    const auto& state = hub.state();
    outputs.guardCuts = state.module.keepAliveTimeouts;
    for (std::size_t k = 0; k < outputs.motorEnabled.size(); ++k) {
      outputs.motorEnabled[k] = state.motors[k].enabled;
      outputs.motorPower[k] = state.motors[k].power;
      outputs.motorMode[k] = state.motors[k].mode;
      outputs.motorTargetVelocity[k] = state.motors[k].targetVelocity;
    }
    for (std::size_t s = 0; s < outputs.servoEnabled.size(); ++s) {
      outputs.servoEnabled[s] = state.servos[s].enabled;
      outputs.servoWidth[s] = state.servos[s].pulseWidthUs;
    }
  });
  return outputs;
}

Bench::Clock::time_point Bench::timeOf(double t) const {
  return chainStart_ +
         std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(t));
}

// Reads the widgets themselves. A property that was never set reads as false or 0, so a panel
// without marks counts as confirmed but its mode as unconfirmed.
std::vector<ShownChannel> Bench::motorPanels() const {
  std::vector<ShownChannel> shown;
  for (const auto* pack : window_->findChildren<QGroupBox*>("Motor_pack")) {
    const auto* panel = dynamic_cast<const console::MotorPanel*>(pack->parentWidget());
    const auto numbers = captionNumbers(pack->title());
    if (panel == nullptr || !numbers) continue;
    const auto* slider = panel->findChild<QSlider*>("Speed_slider");
    shown.push_back(
        {numbers->first, numbers->second, slider->value(), panel->property("unconfirmed").toBool(),
         panel->findChild<QComboBox*>("Mode_choice")->currentIndex(),
         panel->property("modeConfirmed").toBool(), panel->property("velocityTarget").toInt()});
  }
  return shown;
}

// Each panel yields two channels: "Module: 1 Motors: 2 && 3" gives 2 and 3. They share the panel's
// one unconfirmed mark, and the mode fields keep their defaults.
std::vector<ShownChannel> Bench::servoPanels() const {
  std::vector<ShownChannel> shown;
  for (const auto* pack : window_->findChildren<QGroupBox*>("servo_pack")) {
    const auto* panel = dynamic_cast<const console::ServoPanel*>(pack->parentWidget());
    const auto numbers = captionNumbers(pack->title());
    if (panel == nullptr || !numbers) continue;
    for (int row = 0; row < 2; ++row) {
      shown.push_back({numbers->first, numbers->second + row,
                       panel->controls(row).Speed_slider->value(),
                       panel->property("unconfirmed").toBool()});
    }
  }
  return shown;
}

QString Bench::status() const { return window_->findChild<QLabel*>("Connected_Label")->text(); }

QString Bench::note() const {
  const auto* note = window_->findChild<QLabel*>("Status_note");
  return note != nullptr ? note->text() : QString();
}

bool Bench::connectEnabled() const {
  return window_->findChild<QPushButton*>("Connect_button")->isEnabled();
}

bool Bench::emergencyStopEnabled() const {
  return window_->findChild<QPushButton*>("Quit_button")->isEnabled();
}

// Relies on the tab constants being consecutive; one disabled tab makes the answer false.
bool Bench::channelTabsEnabled() const {
  const auto* tabs = window_->findChild<QTabWidget*>("Tab_frame");
  for (int tab = Application::kMotorTab; tab <= Application::kGpioTab; ++tab) {
    if (!tabs->isTabEnabled(tab)) return false;
  }
  return true;
}

bool Bench::recordingShown() const {
  return window_->findChild<QAction*>("Record_action")->isChecked();
}

// timers_ is the context object, so destroying it cancels what is pending. Timers survive
// reopenConsole and replaceChain: an action set for the old chain can run on the new one.
void Bench::later(std::chrono::milliseconds delay, std::function<void()> action) {
  QTimer::singleShot(delay, &timers_, std::move(action));
}

void Bench::run(std::chrono::milliseconds duration) {
  QEventLoop loop;
  QTimer::singleShot(duration, &loop, &QEventLoop::quit);
  loop.exec();
}

// The condition is tested before the clock, so one already true returns without running any
// events, and one met in the last slice still counts.
bool Bench::runUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline) {
  const auto end = Clock::now() + deadline;
  while (!done()) {
    if (Clock::now() >= end) return false;
    run(std::chrono::milliseconds{2});
  }
  return true;
}

}  // namespace nuv::safety
