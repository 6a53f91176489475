// What the console does to leave no output running: E-STOP that does not hold the window,
// closing, a repeated CONNECT that loses a hub, and jobs that end badly. Scripted hubs on a
// virtual clock; with guiAtOnce the test sees the window change while the hub work runs.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/core/ConsoleController.h"
#include "protocol/NUVmessages.h"
#include "tests/console/core/ControllerFixture.h"

namespace nuv::console {
namespace {

using testing::HasSubstr;
using testing::Not;
using Phase = ConsoleController::Phase;
using namespace test;

// The first disable of a hub with all its retransmissions, after the quick round tried
// each of its ten disables once.
constexpr int kQuickRoundAndOneFullDisable = 10 + (NUVcomm::MaxRetries + 1);

// How the window looked at one moment of a stop, and how far the disables were.
struct Moment {
  WindowState shown;
  std::string note;
  std::vector<int> disables;  // to addresses 2 and 3
  bool retrying;              // the stop still retries hubs in the background
};

class StopTest : public ControllerTest {
 protected:
  // Records every window state with the disables sent so far, while the work runs.
  std::vector<Moment>& watch() {
    guiAtOnce = true;
    view.onShow = [this](const WindowState& shown) {
      moments.push_back({shown, view.note, disablesTo({2, 3}), controller.stopRetrying()});
    };
    return moments;
  }

  // The first moment the window showed `wanted`, or nullptr.
  template <class Wanted>
  const Moment* first(Wanted wanted) const {
    for (const auto& moment : moments) {
      if (wanted(moment)) return &moment;
    }
    return nullptr;
  }

  std::vector<Moment> moments;
};

TEST_F(StopTest, EmergencyStopShowsTheStoppedStateOnceTheAnsweringHubsConfirmed) {
  connect();
  hub.silentAddresses = {2};
  watch();
  controller.emergencyStopClicked();
  settle();
  // The window is usable again before the silent hub's slow retries: only the quick round
  // (every disable once) was sent when it showed the stopped state, and the note says who
  // is not confirmed.
  const Moment* stopped = first([](const Moment& m) { return m.shown == kStopped; });
  ASSERT_NE(stopped, nullptr);
  EXPECT_EQ(stopped->disables, (std::vector<int>{10, 10}));
  EXPECT_TRUE(stopped->retrying);
  EXPECT_THAT(stopped->note, HasSubstr("not confirmed yet by module 0 (address 2)"));
  EXPECT_THAT(stopped->note, Not(HasSubstr("address 3")));
  // The retries went on to the end, and the note says how it ended.
  EXPECT_GE(disablesTo({2})[0], kQuickRoundAndOneFullDisable);
  EXPECT_FALSE(controller.stopRetrying());
  EXPECT_EQ(view.shown, kStopped);
  EXPECT_THAT(view.note, HasSubstr("NOT CONFIRMED STOPPED"));
  EXPECT_THAT(view.note, HasSubstr("module 0 (address 2): no answer to the disable of motor 0"));
}

TEST_F(StopTest, ConnectClickedWhileTheStopStillRetriesRunsAfterIt) {
  connect();
  hub.silentAddresses = {2};
  guiAtOnce = true;
  bool clicked = false;
  view.onNote = [&](const std::string& note) {
    if (clicked || note.find("not confirmed yet") == std::string::npos) return;
    clicked = true;
    hub.silentAddresses.clear();  // hub 2 is back by the time CONNECT runs
    controller.connectClicked();
  };
  controller.emergencyStopClicked();
  settle();
  ASSERT_TRUE(clicked);
  EXPECT_EQ(controller.phase(), Phase::Connected) << "the CONNECT was not dropped";
  EXPECT_EQ(view.columns.size(), 2u);
  // ...and it came after every retry of the stop.
  const auto sent = hub.sentNames();
  const auto discovery = std::find(sent.begin(), sent.end(), "Discovery");
  ASSERT_NE(discovery, sent.end());
  EXPECT_EQ(std::count(discovery, sent.end(), "SetMotorChannelEnable"), 0);
  EXPECT_EQ(std::count(discovery, sent.end(), "SetServoEnable"), 0);
}

TEST_F(StopTest, ConnectThatFindsNoHubLeavesConnectedAtOnce) {
  connect();
  controller.tick();
  settle();
  ASSERT_EQ(view.shown.status, "Connected");
  hub.discoveryAnswers.clear();  // the chain lost its power
  hub.silentAddresses = {2, 3};
  hub.forget();
  watch();
  controller.connectClicked();
  settle();
  const Moment* left = first([](const Moment& m) { return m.shown.status != "Connected"; });
  ASSERT_NE(left, nullptr);
  EXPECT_LE(left->disables[0] + left->disables[1], 2) << "at most each hub's quick try";
  EXPECT_EQ(view.shown, kStopped);
}

// Closing while hubs are connected stops them first, whatever was queued, then sends
// nothing more.
enum class Queued { Nothing, SelfTest, MotorCommand, Connect };

class ClosingTest : public StopTest, public testing::WithParamInterface<Queued> {};

TEST_P(ClosingTest, StopsEveryConnectedHubFirstThenSendsNothingMore) {
  connect();
  SelfTestSeen seen;
  switch (GetParam()) {
    case Queued::Nothing:
      break;
    case Queued::SelfTest:
      ASSERT_TRUE(controller.selfTestRequested(0, {}, seen.listener()));
      break;
    case Queued::MotorCommand:
      controller.command([](HubSession& s) { s.module(1)->motors()[2].enable(); });
      break;
    case Queued::Connect:
      controller.connectClicked();
      break;
  }
  controller.close();
  EXPECT_EQ(view.closings, 0) << "not before the hubs are stopped";
  settle();
  EXPECT_EQ(view.closings, 1);
  EXPECT_EQ(view.closingNote, "") << "every hub confirmed its stop";
  EXPECT_EQ(disablesTo({2, 3}), (std::vector<int>{10, 10}));
  const auto sent = hub.sent();
  EXPECT_TRUE(std::none_of(sent.begin(), sent.end(), [](const nuv::test::FakeHub::Sent& s) {
    return s.name == "SetMotorChannelEnable" && s.payload.back() != 0;
  })) << "nothing queued was enabled";
  hub.forget();
  controller.tick();
  controller.command([](HubSession& s) { s.module(0)->motors()[0].enable(); });
  controller.connectClicked();
  settle();
  EXPECT_TRUE(hub.sent().empty());
}

INSTANTIATE_TEST_SUITE_P(WhateverIsQueued, ClosingTest,
                         testing::Values(Queued::Nothing, Queued::SelfTest, Queued::MotorCommand,
                                         Queued::Connect));

TEST_F(StopTest, ClosingDuringAStopLetsItsRetriesRunToTheEnd) {
  connect();
  hub.silentAddresses = {2};
  guiAtOnce = true;
  view.onNote = [&](const std::string& note) {
    if (note.find("not confirmed yet") != std::string::npos) controller.close();
  };
  controller.emergencyStopClicked();
  settle();
  EXPECT_GE(disablesTo({2})[0], kQuickRoundAndOneFullDisable)
      << "closing did not cut the silent hub's retries short";
  EXPECT_EQ(view.closings, 1);
  EXPECT_THAT(view.closingNote,
              HasSubstr("NOT CONFIRMED STOPPED, may still be live: module 0 (address 2)"));
}

TEST_F(StopTest, ARepeatedConnectStopsAHubThatMissedTheDiscovery) {
  struct Case {
    const char* what;
    bool answersCommands;
  };
  for (const Case c :
       {Case{"a silent hub", false}, Case{"a hub that lost only the Discovery", true}}) {
    SCOPED_TRACE(c.what);
    hub.discoveryAnswers = {{2, 1}, {3, 0}};
    hub.silentAddresses.clear();
    connect();
    controller.command([](HubSession& s) { s.module(1)->motors()[1].enable(); });
    settle();
    hub.discoveryAnswers = {{2, 1}};
    if (!c.answersCommands) hub.silentAddresses = {3};
    hub.forget();
    controller.connectClicked();
    settle();
    ASSERT_EQ(controller.phase(), Phase::Connected);
    EXPECT_EQ(view.columns.back().addresses, (std::vector<std::uint8_t>{2}));
    if (c.answersCommands) {
      EXPECT_EQ(disablesTo({3})[0], 10);
      EXPECT_EQ(view.note, "");
    } else {
      EXPECT_GE(disablesTo({3})[0], kQuickRoundAndOneFullDisable);
      EXPECT_THAT(view.note, HasSubstr("NOT CONFIRMED STOPPED"));
      EXPECT_THAT(view.note, HasSubstr("address 3"));
    }
    // A later E-STOP tries again the hub whose stop was not confirmed, and only that one.
    hub.forget();
    controller.emergencyStopClicked();
    settle();
    EXPECT_EQ(disablesTo({2})[0], 10);
    if (c.answersCommands) {
      EXPECT_EQ(disablesTo({3})[0], 0);
    } else {
      EXPECT_GE(disablesTo({3})[0], 1);
      EXPECT_THAT(view.note, HasSubstr("address 3"));
    }
  }
}

TEST_F(StopTest, AHubThatTookANewAddressIsStoppedAtIt) {
  connect();
  controller.command([](HubSession& s) { ASSERT_TRUE(s.module(1)->setAddress(7)); });
  settle();
  controller.addressesChanged({2, 7});
  hub.forget();
  controller.emergencyStopClicked();
  settle();
  EXPECT_EQ(disablesTo({2, 3, 7}), (std::vector<int>{10, 0, 10}));
  EXPECT_EQ(view.note, "");
}

// A job that throws ends like any other: its flag clears, every control is usable again.
TEST_F(StopTest, ATickWhoseRefreshThrowsDoesNotEndTheKeepAlives) {
  connect();
  controller.replaceJobs([](HubSession&) { throw std::runtime_error("refresh went wrong"); });
  controller.tick();
  settle();
  controller.replaceJobs();
  hub.forget();
  controller.tick();
  settle();
  EXPECT_THAT(hub.sentNames(), testing::Contains("KeepAlive"));
}

TEST_F(StopTest, AConnectThatThrowsLeavesConnectUsable) {
  hub.fill = [](NUVPacket&, const NUVPacket& command) {
    if (command.type() == ReadVersionString::kType) throw std::runtime_error("bad version");
  };
  controller.connectClicked();
  settle();
  EXPECT_TRUE(view.shown.connectEnabled);
  ASSERT_EQ(view.failures.size(), 1u);
  EXPECT_THAT(view.failures[0], HasSubstr("bad version"));
}

TEST_F(StopTest, ASelfTestThatThrowsSaysWhyLeavesEveryControlUsableAndStopsItsHub) {
  connect();
  selftest::SelfTestOptions options;
  options.motorPower = 0;  // refused by the self-test even without the motors
  SelfTestSeen seen;
  ASSERT_TRUE(controller.selfTestRequested(0, options, seen.listener()));
  settle();
  EXPECT_FALSE(controller.selfTesting());
  EXPECT_EQ(view.shown, state("Disconnected", true, true, true, true));
  ASSERT_EQ(seen.failures.size(), 1u);
  EXPECT_THAT(seen.failures[0], HasSubstr("motor power"));
  EXPECT_TRUE(seen.reports.empty());
  EXPECT_EQ(disablesTo({2, 3}), (std::vector<int>{10, 0})) << "what it left running is not known";
  EXPECT_EQ(view.switchedOff.back(), (RecordingView::SwitchedOff{0, 0x0f, 0x3f}));
}

TEST_F(StopTest, AFlashWhoseBootLoaderEntryThrowsEndsAndSaysWhy) {
  connect();
  std::vector<std::string> failures;
  controller.flashRequested([](HubSession&) { throw std::runtime_error("bridge went away"); },
                            [&](const std::string& why) { failures.push_back(why); });
  settle();
  EXPECT_FALSE(controller.flashing());
  EXPECT_EQ(view.shown, kStopped);
  EXPECT_EQ(failures, std::vector<std::string>{"bridge went away"});
}

// A self-test whose report is given: what the hub confirmed, and whether outputs may
// still be enabled.
class SelfTestEndTest : public StopTest {
 protected:
  void runSelfTestReporting(selftest::SelfTestReport report) {
    controller.setSelfTestRun(
        [report](NUVcomm&, std::uint8_t address, const selftest::SelfTestOptions&, const auto&) {
          auto given = report;
          given.hubAddress = address;
          return given;
        });
    ASSERT_TRUE(controller.selfTestRequested(1, {}, seen.listener()));
    settle();
    ASSERT_EQ(seen.reports.size(), 1u);
  }

  SelfTestSeen seen;
};

TEST_F(SelfTestEndTest, PanelsShowOffOnlyTheChannelsWhoseSwitchOffTheHubConfirmed) {
  connect();
  selftest::SelfTestReport report;
  report.motorsSwitchedOff = 0b0101;
  report.servosSwitchedOff = 0b100000;
  runSelfTestReporting(report);
  EXPECT_EQ(view.switchedOff, (std::vector<RecordingView::SwitchedOff>{{1, 0b0101, 0b100000}}));
  EXPECT_TRUE(hub.sent().empty()) << "nothing may be left enabled: no stop";
}

TEST_F(SelfTestEndTest, OutputsThatMayStillBeEnabledGetTheHubStopped) {
  connect();
  selftest::SelfTestReport report;
  report.outputsMayBeEnabled = true;
  runSelfTestReporting(report);
  EXPECT_EQ(disablesTo({2, 3}), (std::vector<int>{0, 10}));
  EXPECT_EQ(view.switchedOff.back(), (RecordingView::SwitchedOff{1, 0x0f, 0x3f}));
  EXPECT_EQ(view.note, "");
  EXPECT_EQ(view.shown, state("Disconnected", true, true, true, true));
}

TEST_F(SelfTestEndTest, AHubThatDoesNotConfirmItsStopIsNamed) {
  connect();
  hub.silentAddresses = {3};
  selftest::SelfTestReport report;
  report.outputsMayBeEnabled = true;
  report.motorsSwitchedOff = 0b0001;
  runSelfTestReporting(report);
  EXPECT_GE(disablesTo({3})[0], kQuickRoundAndOneFullDisable);
  EXPECT_EQ(view.switchedOff, (std::vector<RecordingView::SwitchedOff>{{1, 0b0001, 0}}))
      << "only what the self-test itself saw confirmed";
  EXPECT_THAT(view.note,
              HasSubstr("NOT CONFIRMED STOPPED, may still be live: module 1 (address 3)"));
}

}  // namespace
}  // namespace nuv::console
