#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "console/core/ConsoleController.h"
#include "tests/console/core/ManualRunner.h"
#include "tests/support/FakeHub.h"

namespace nuv::console::test {

// Remembers what the controller made the window show; `onShow` and `onNote`, when set,
// see each change as it is made.
class RecordingView final : public ConsoleView {
 public:
  void show(const WindowState& state) override {
    shown = state;
    if (onShow) onShow(state);
  }
  void showNote(const std::string& text) override {
    note = text;
    if (onNote) onNote(text);
  }
  void showAnswering(const std::vector<bool>& flags) override { answering = flags; }
  void showLinkHealth(const std::vector<HubLinkHealth>& hubs) override { health = hubs; }
  void showRecordingStopped() override { ++recordingsStopped; }
  void buildColumns(const ConnectionInfo& hubs) override { columns.push_back(hubs); }
  void reportConnectFailure(const std::string& text) override { failures.push_back(text); }
  void scheduleTick() override { ++ticksScheduled; }
  void showStopped() override { ++stops; }
  void showSwitchedOff(int module, std::uint8_t motors, std::uint8_t servos) override {
    switchedOff.push_back({module, motors, servos});
  }
  void closingFinished(const std::string& notStopped) override {
    ++closings;
    closingNote = notStopped;
  }
  void diagnose(const std::string& line) override { diagnostics.push_back(line); }

  struct SwitchedOff {
    int module;
    std::uint8_t motors;
    std::uint8_t servos;

    friend bool operator==(const SwitchedOff&, const SwitchedOff&) = default;
    friend void PrintTo(const SwitchedOff& off, std::ostream* out) {
      *out << "module " << off.module << " motors " << int{off.motors} << " servos "
           << int{off.servos};
    }
  };

  WindowState shown;
  std::string note;
  std::vector<bool> answering;
  std::vector<HubLinkHealth> health;
  int recordingsStopped = 0;
  std::vector<ConnectionInfo> columns;
  std::vector<std::string> failures;
  int ticksScheduled = 0;
  int stops = 0;
  std::vector<SwitchedOff> switchedOff;
  int closings = 0;
  std::string closingNote;  // what the last closingFinished named as not stopped
  std::vector<std::string> diagnostics;

  std::function<void(const WindowState&)> onShow;
  std::function<void(const std::string&)> onNote;
};

}  // namespace nuv::console::test

namespace nuv::console {
inline void PrintTo(const WindowState& state, std::ostream* out) {
  *out << "{\"" << state.status << "\", E-STOP " << state.emergencyStopEnabled << ", tabs "
       << state.channelTabsEnabled << ", CONNECT " << state.connectEnabled << ", self-test "
       << state.selfTestEnabled << "}";
}
}  // namespace nuv::console

namespace nuv::console::test {

inline WindowState state(std::string status, bool estop, bool tabs, bool connect,
                         bool selfTest = false) {
  return {std::move(status), estop, tabs, connect, selfTest};
}

inline const WindowState kStarted = state("Disconnected", true, true, true);
inline const WindowState kStopped = state("Disconnected", false, false, true);

// A controller on two scripted hubs (addresses 2 and 3) on a virtual clock. The hub work
// runs when the test settles; results reach the "GUI" when it delivers them, or at once
// (on the hub work's own thread, in the middle of it) with guiAtOnce.
class ControllerTest : public testing::Test {
 protected:
  ControllerTest();
  // Work still queued goes while the controller and the GUI queue are there to hear it.
  ~ControllerTest() override;

  // The hub thread and the GUI thread, until neither has anything left to do.
  void settle();
  // CONNECT, settled; the hubs' record of what they received starts afresh.
  void connect();
  // How many disables each address got since the last forget().
  [[nodiscard]] std::vector<int> disablesTo(const std::vector<int>& addresses) const;

  // The hubs' port is listed as that of the bridge kBridgeSerial.
  static constexpr const char* kBridgeSerial = "DQ0042";
  nuv::test::FakeHub hub{NUVComPorts([] {
    return std::vector<comPort>{{"A900", "/dev/ttyS0"}, {kBridgeSerial, "/dev/hubs"}};
  })};
  std::unique_ptr<HubSession> session = std::make_unique<HubSession>(hub.releaseComm());
  ManualRunner runner{*session};
  GuiQueue gui;
  bool guiAtOnce = false;
  RecordingView view;
  ReadingsHub readings;
  ConsoleController controller{view, runner,
                               [this](std::function<void()> action) {
                                 if (guiAtOnce) {
                                   action();
                                 } else {
                                   gui.post(std::move(action));
                                 }
                               },
                               readings};
};

// What a self-test told its listener.
struct SelfTestSeen {
  std::vector<std::string> checks;
  std::vector<selftest::SelfTestReport> reports;
  std::vector<std::string> failures;

  ConsoleController::SelfTestListener listener() {
    return {[this](const selftest::SelfTestCheck& check) { checks.push_back(check.name); },
            [this](const selftest::SelfTestReport& report) { reports.push_back(report); },
            [this](const std::string& failure) { failures.push_back(failure); }};
  }
};

}  // namespace nuv::console::test
