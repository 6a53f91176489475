// The console's states and transitions, without widgets and without waiting: the hub work
// runs when the test says, against scripted hubs on a virtual clock.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "console/core/ConsoleController.h"
#include "protocol/NUVmessages.h"
#include "tests/console/core/ControllerFixture.h"

namespace nuv::console {
namespace {

using namespace std::chrono_literals;
using testing::HasSubstr;
using Phase = ConsoleController::Phase;
using namespace test;

// The click only queues the discovery, so what is checked before settle() is the window while
// CONNECT is still pending. The phase becomes Connected when the columns are built, but the status
// text waits until a tick has heard from the hubs.
TEST_F(ControllerTest, ConnectBuildsTheColumnsAndTheFirstTickShowsConnected) {
  EXPECT_EQ(view.shown, kStarted);
  controller.connectClicked();
  EXPECT_FALSE(view.shown.connectEnabled) << "one discovery at a time";
  settle();
  ASSERT_EQ(view.columns.size(), 1u);
  EXPECT_EQ(view.columns[0].addresses, (std::vector<std::uint8_t>{2, 3}));
  EXPECT_EQ(controller.phase(), Phase::Connected);
  EXPECT_EQ(view.shown, state("Disconnected", true, true, true, true)) << "until the first tick";
  // The one job is the controller's own; a panel's refresh adds to it, as
  // PanelsReplaceTheJobListWhole shows.
  EXPECT_EQ(controller.jobCount(), 1u);
  // CONNECT schedules the first tick and each tick that ends normally schedules the next, so the
  // count goes from 1 here to 2 after the tick below.
  EXPECT_EQ(view.ticksScheduled, 1);

  controller.tick();
  settle();
  EXPECT_EQ(view.shown.status, "Connected");
  EXPECT_EQ(view.answering, (std::vector<bool>{true, true}));
  EXPECT_EQ(view.ticksScheduled, 2);
  ASSERT_EQ(view.health.size(), 2u);
  EXPECT_GE(view.health[1].exchanges, 2u) << "KeepAlive and GetModuleStatus";
  // The round's readings: keep-alive and status per hub.
  const auto values = readings.takeNew();
  // Two readings for each of two hubs, in hub order: values[0] is the keep-alive of hub 2 and
  // values[3] the last reading of hub 3.
  ASSERT_EQ(values.size(), 4u);
  EXPECT_EQ(values[0].quantity, "keep-alive");
  EXPECT_EQ(values[0].value, 1);
  EXPECT_EQ(values[3].hub, 3);
  EXPECT_EQ(values[3].quantity, "motor alerts");
}

TEST_F(ControllerTest, EmergencyStopAndConnectCloseARecording) {
  const auto folder = std::filesystem::path(::testing::TempDir()) / "controller-recording";
  readings.startRecording(std::make_unique<CsvRecorder>((folder / "a.csv").string()));
  controller.connectClicked();
  // Checked before settle(): the click itself closes the recording, without waiting for the
  // discovery to run.
  EXPECT_FALSE(readings.recording());
  EXPECT_EQ(view.recordingsStopped, 1);
  settle();
  // Started only after CONNECT has finished, because CONNECT would close this recording as well.
  readings.startRecording(std::make_unique<CsvRecorder>((folder / "b.csv").string()));
  controller.tick();
  settle();
  controller.emergencyStopClicked();
  EXPECT_FALSE(readings.recording());
  EXPECT_EQ(view.recordingsStopped, 2);
  // There is no settle() between the E-STOP and this read, so every row has to be in the file by
  // the time emergencyStopClicked() returns.
  std::ifstream file(folder / "b.csv");
  int rows = 0;
  for (std::string row; std::getline(file, row);) ++rows;
  EXPECT_EQ(rows, 1 + 4) << "the header and the tick's four values, written before closing";
}

// Both cases share one controller, so each also shows that the failure before it left CONNECT
// working. What a case arranges stays in force for the next: discovery is still unanswered in the
// second, but the port error comes first and decides the message.
TEST_F(ControllerTest, ConnectSaysWhyItFoundNoHub) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    const char* message;
  };
  const Case cases[] = {
      {"nobody answers", [&] { hub.discoveryAnswers.clear(); }, "No hub answered."},
      {"the port cannot be opened",
       [&] {
         // The port is closed first so that CONNECT has to open it again and meets the scripted
         // failure.
         session->commMod->closeActivePort();
         hub.line().failOpening(
             "Cannot open /dev/hubs: permission denied; sudo usermod -aG "
             "dialout $USER");
       },
       "The hub port cannot be opened.\nCannot open /dev/hubs: permission denied; sudo "
       "usermod -aG dialout $USER"},
  };
  for (const auto& c : cases) {
    // Emptied for each case, so that the single failure and the single diagnostic expected below
    // belong to this click.
    view.failures.clear();
    view.diagnostics.clear();
    c.arrange();
    controller.connectClicked();
    settle();
    ASSERT_EQ(view.failures.size(), 1u) << c.what;
    EXPECT_THAT(view.failures[0], HasSubstr(c.message)) << c.what;
    // The same text goes to the console's log, through the engine's diagnostic sink.
    EXPECT_THAT(view.diagnostics, testing::ElementsAre("CONNECT: " + view.failures[0])) << c.what;
    EXPECT_EQ(controller.phase(), Phase::Started) << c.what;
    EXPECT_EQ(view.shown, kStarted) << c.what << ": nothing else changed, CONNECT works again";
    EXPECT_TRUE(view.columns.empty()) << c.what;
  }
}

// Built by hand instead of on the fixture, because the engine here needs a port list that comes
// back empty. The port is closed as well, so CONNECT has to look for one.
TEST(ControllerWithoutPorts, ConnectWithoutAHubPortSaysSo) {
  auto comm = std::make_unique<NUVcomm>(std::make_unique<nuv::test::ScriptedLine>(),
                                        NUVComPorts([] { return std::vector<comPort>{}; }));
  comm->closeActivePort();
  comm->setDiagnostics([](const std::string&) {});
  HubSession session(std::move(comm));
  test::ManualRunner runner(session);
  test::GuiQueue gui;
  RecordingView view;
  ReadingsHub readings;
  // The posting function captures gui by reference, and the controller works with the view, runner
  // and readings declared above. Keep it declared last, so that it is destroyed before them.
  ConsoleController controller(
      view, runner, [&](auto action) { gui.post(std::move(action)); }, readings);
  controller.connectClicked();
  // The two halves of a settle: the hub work runs first and posts its result, which reaches the
  // view only when the GUI queue is delivered.
  runner.runAll();
  gui.deliver();
  ASSERT_EQ(view.failures.size(), 1u);
  EXPECT_THAT(view.failures[0], HasSubstr("No hub port found"));
  EXPECT_EQ(view.shown, kStarted);
}

TEST_F(ControllerTest, ARepeatedConnectThatFindsNoHubStopsTheOldOnes) {
  connect();
  controller.tick();
  settle();
  // Both settings are needed. Without discovery answers the hubs are not found; without
  // silentAddresses they would still confirm their disables, and the note would name nobody.
  hub.discoveryAnswers.clear();  // the chain was unplugged, or lost its power
  hub.silentAddresses = {2, 3};
  controller.connectClicked();
  settle();
  // Never "Connected" with no hub: the E-STOP routine ran on the hubs connected before.
  EXPECT_EQ(controller.phase(), Phase::Stopped);
  EXPECT_EQ(view.shown, kStopped);
  EXPECT_EQ(view.stops, 1);
  // The job list is emptied by the stop, so nothing is left for a tick to run.
  EXPECT_EQ(controller.jobCount(), 0u);
  // A hub has ten outputs, four motors and six servos, with one disable each. The quick round
  // sends 10, the first disable is then sent 4 times in full, and the other nine once more: 23 for
  // each hub.
  EXPECT_EQ(disablesTo({2, 3}), (std::vector<int>{10 + 4 + 9, 10 + 4 + 9}))
      << "every disable once in the quick round, then all retransmissions of the first "
         "disable and one more try of each other, since the hub answered none";
  EXPECT_THAT(view.note, HasSubstr("module 0 (address 2): no answer to the disable of motor 0"));
  EXPECT_THAT(view.note, HasSubstr("module 1 (address 3)"));

  // CONNECT works again once the hubs are back.
  hub.discoveryAnswers = {{2, 1}, {3, 0}};
  hub.silentAddresses.clear();
  controller.connectClicked();
  settle();
  EXPECT_EQ(controller.phase(), Phase::Connected);
  // The successful CONNECT also clears the warning that the stop left in the note.
  EXPECT_TRUE(view.note.empty());
}

// Fresh panels show every output off: a repeated CONNECT makes it so on the hubs it finds
// again, and names one that does not confirm it.
TEST_F(ControllerTest, ARepeatedConnectStopsTheHubsItFindsAgain) {
  connect();
  controller.tick();
  settle();
  // The baseline: a first CONNECT and a tick send no disables, so the ten per hub counted below
  // come from the repeated CONNECT alone.
  EXPECT_EQ(disablesTo({2, 3}), (std::vector<int>{0, 0}));
  controller.connectClicked();
  settle();
  EXPECT_EQ(controller.phase(), Phase::Connected);
  EXPECT_EQ(disablesTo({2, 3}), (std::vector<int>{10, 10}))
      << "each motor and servo of each hub found again, once";
  EXPECT_TRUE(view.note.empty()) << view.note;
}

// Two things have to reach the user here: the failure says why the port did not open, and the note
// names the hubs that could not be told to stop.
TEST_F(ControllerTest, ARepeatedConnectThatCannotOpenThePortStopsTheOldOnes) {
  connect();
  controller.tick();
  settle();
  // The port went away (the cable was pulled), and cannot be opened again.
  session->commMod->closeActivePort();
  hub.line().failOpening("Cannot open /dev/hubs: No such device");
  controller.connectClicked();
  settle();
  ASSERT_EQ(view.failures.size(), 1u);
  EXPECT_THAT(view.failures[0], HasSubstr("The hub port cannot be opened."));
  // Never left "Connected" with no tick: the hubs connected before may be live, and are
  // named as not confirmed stopped.
  EXPECT_EQ(controller.phase(), Phase::Stopped);
  EXPECT_EQ(view.shown, kStopped);
  EXPECT_EQ(view.stops, 1);
  EXPECT_THAT(view.note, HasSubstr("NOT CONFIRMED STOPPED"));
  EXPECT_THAT(view.note, HasSubstr("module 0 (address 2)"));
  EXPECT_THAT(view.note, HasSubstr("module 1 (address 3)"));
}

// The tick is asked for first, but the CONNECT runs ahead of it. Its result is therefore about
// hubs that the CONNECT has already lost, and must not bring back a connected window.
TEST_F(ControllerTest, TheTickRestsWhileConnectRuns) {
  connect();
  controller.tick();  // queued behind the CONNECT below
  controller.connectClicked();
  // Changing the script after the click still works, because the discovery has only been queued
  // and meets these settings when settle() runs it.
  hub.discoveryAnswers.clear();
  hub.silentAddresses = {2, 3};
  settle();  // the CONNECT, the tick behind it, then the stop of the hubs that left
  EXPECT_EQ(controller.phase(), Phase::Stopped);
  EXPECT_EQ(view.shown, kStopped) << "the tick's result about the hubs before is dropped";
  EXPECT_EQ(view.stops, 1);
  controller.tick();
  // The queue is looked at directly, without settle(), since running the work would hide a tick
  // that had been queued.
  EXPECT_EQ(runner.queued(), 0u) << "no tick once stopped";
}

// A command given while a repeated CONNECT runs would reach the hubs after their
// re-initialisation (or another hub, when the order changed) from a panel about to be
// rebuilt: the channel tabs rest until the CONNECT has ended.
TEST_F(ControllerTest, TheChannelTabsRestWhileARepeatedConnectRuns) {
  connect();
  controller.tick();
  settle();
  // Both controls are asserted usable beforehand, so that finding them disabled after the click
  // shows the click did it.
  ASSERT_TRUE(view.shown.channelTabsEnabled);
  ASSERT_TRUE(view.shown.connectEnabled);
  controller.connectClicked();
  EXPECT_FALSE(view.shown.channelTabsEnabled);
  EXPECT_FALSE(view.shown.connectEnabled);
  settle();
  EXPECT_EQ(controller.phase(), Phase::Connected);
  EXPECT_TRUE(view.shown.channelTabsEnabled);
  EXPECT_TRUE(view.shown.connectEnabled);
}

TEST_F(ControllerTest, EmergencyStopDropsAQueuedConnectAndLeavesConnectUsable) {
  connect();
  controller.connectClicked();  // queued behind nothing, but not yet run
  controller.emergencyStopClicked();
  // Checked before settle(), while the stop is only queued: CONNECT stays off until the stop has
  // ended.
  EXPECT_EQ(view.shown, state("Disconnected", false, false, false)) << "stopping";
  settle();
  EXPECT_EQ(controller.phase(), Phase::Stopped);
  EXPECT_EQ(view.shown, kStopped);
  // The view keeps every set of columns it is given. One is from connect(); a CONNECT that had run
  // would have added a second, as the one at the end does.
  EXPECT_EQ(view.columns.size(), 1u) << "the dropped CONNECT built nothing";
  // Ten each is the stop alone. A repeated CONNECT that had run would have sent ten disables of
  // its own to every hub it found again.
  EXPECT_EQ(disablesTo({2, 3}), (std::vector<int>{10, 10}));
  EXPECT_TRUE(view.note.empty()) << "every hub confirmed";
  controller.connectClicked();
  settle();
  EXPECT_EQ(controller.phase(), Phase::Connected);
  EXPECT_EQ(view.columns.size(), 2u);
}

// With no hub known there is nothing to disable, yet the E-STOP is not ignored: the phase still
// goes from Started to Stopped.
TEST_F(ControllerTest, EmergencyStopBeforeAnyConnectEndsStopped) {
  controller.emergencyStopClicked();
  settle();
  EXPECT_EQ(controller.phase(), Phase::Stopped);
  EXPECT_EQ(view.shown, kStopped);
  EXPECT_TRUE(hub.sent().empty());
}

TEST_F(ControllerTest, ASilentHubIsNamedAndStoppedLastWithoutHoldingUpTheOthers) {
  connect();
  hub.silentAddresses = {2};
  controller.tick();
  settle();
  EXPECT_EQ(view.shown.status, "No answer from module 0 (address 2)");
  EXPECT_EQ(view.answering, (std::vector<bool>{false, true}));

  // Drops the tick's packets from the log, so that the first entries read below are the first
  // packets of the stop.
  hub.forget();
  controller.emergencyStopClicked();
  settle();
  // Hub 3 is stopped first, although hub 2 comes first in the list.
  const auto sent = hub.sent();
  // An assertion rather than an expectation, because begin() + 10 below would run past the end of
  // a shorter list.
  ASSERT_GE(sent.size(), 10u);
  // Ten packets are one disable for each output of hub 3, so its whole quick round has gone out
  // before anything is sent to hub 2.
  EXPECT_TRUE(std::all_of(sent.begin(), sent.begin() + 10,
                          [](const auto& s) { return s.destination == 3; }));
  EXPECT_THAT(view.note, HasSubstr("NOT CONFIRMED STOPPED"));
  EXPECT_THAT(view.note, HasSubstr("module 0 (address 2): no answer to the disable of motor 0"));
  EXPECT_THAT(view.note, testing::Not(HasSubstr("address 3")));
}

TEST_F(ControllerTest, AKeepAliveThatMeetsASerialFaultRunsTheStopRoutine) {
  connect();
  // The fault hits one operation only, the first of the tick's exchange with hub 2. The port is
  // closed by the end all the same, which is why the disables report a serial port error and not
  // the missing answer of a silent hub.
  hub.line().failNextOperation();
  controller.tick();
  settle();
  EXPECT_EQ(controller.phase(), Phase::Stopped);
  EXPECT_EQ(view.shown, kStopped);
  EXPECT_THAT(view.note, HasSubstr("module 0 (address 2): serial port error during the disable"))
      << "the port is gone: nothing is known of the hubs";
  EXPECT_FALSE(session->commMod->isOpen());
}

TEST_F(ControllerTest, AHubWhoseGuardFiredIsNamedAndItsPanelsShowItsOutputsOff) {
  connect();
  // Hub 3's status says that its own guard cut its outputs, and only this once (the read
  // clears it).
  bool reported = false;
  // Called for the answers of every hub, so the cast picks out the status answers and the
  // destination picks out hub 3. The flag makes it happen once, as a read that clears the status
  // would.
  hub.fill = [&reported](NUVPacket& answer, const NUVPacket& command) {
    auto* status = dynamic_cast<GetModuleStatus_RSP*>(&answer);
    if (status == nullptr || command.header.destination.toInt() != 3 || reported) return;
    status->payload.statusWord = 0x02;
    reported = true;
  };
  controller.tick();
  settle();
  EXPECT_THAT(view.note, HasSubstr("KEEP-ALIVE GUARD FIRED on module 1 (address 3)"));
  EXPECT_THAT(view.note, testing::Not(HasSubstr("address 2")));
  // The entry holds the module's index, not its address, then one bit per channel: 0x0F is all
  // four motors and 0x3F all six servos.
  EXPECT_EQ(view.switchedOff, (std::vector<RecordingView::SwitchedOff>{{1, 0x0F, 0x3F}}));
  EXPECT_THAT(view.diagnostics, testing::Contains(HasSubstr("KEEP-ALIVE GUARD FIRED")));
  EXPECT_EQ(view.shown.status, "Connected") << "the hub answers";

  // The next round's status is clear: nothing more is switched off.
  controller.tick();
  settle();
  // The view keeps every switch-off it was given, so a size still at 1 means the second round
  // added none.
  EXPECT_EQ(view.switchedOff.size(), 1u);
}

TEST_F(ControllerTest, AResultCutShortByEmergencyStopChangesNothing) {
  connect();
  controller.tick();
  runner.runAll();  // the tick's result waits for the GUI thread...
  controller.emergencyStopClicked();
  settle();  // ...and arrives after the stop
  EXPECT_EQ(view.shown, kStopped);
  // The one scheduled tick is from CONNECT. Had the late result been accepted, it would have
  // scheduled another and made this 2.
  EXPECT_EQ(view.ticksScheduled, 1) << "no tick after the stop";
}

TEST_F(ControllerTest, FlashStopsTheHubsThenEntersTheBootLoaderAndKeepsConnectOff) {
  connect();
  bool enteredAfterStop = false;
  // The flag becomes true only if this step really ran and found the port closed; a step that
  // never ran would leave it false.
  controller.flashRequested([&](HubSession& s) { enteredAfterStop = !s.commMod->isOpen(); });
  settle();
  EXPECT_TRUE(enteredAfterStop) << "the port was closed before the bridge moved";
  EXPECT_EQ(controller.phase(), Phase::Stopped);
  EXPECT_EQ(view.shown, state("Disconnected", false, false, false));
  controller.connectClicked();
  EXPECT_EQ(controller.phase(), Phase::Stopped) << "CONNECT waits for the flasher";
  // The controller does not find out by itself that the flasher is done. Until this call CONNECT
  // stays disabled and a click on it does nothing.
  controller.flashFinished();
  EXPECT_EQ(view.shown, kStopped);
}

TEST_F(ControllerTest, ASelfTestHoldsTheOtherControlsUntilItsReportIsIn) {
  SelfTestSeen seen;
  EXPECT_FALSE(controller.selfTestRequested(0, {}, seen.listener())) << "no hub yet";
  connect();
  // The argument is the module's index in the hub list, so 1 is the hub at address 3, as the
  // report confirms below.
  ASSERT_TRUE(controller.selfTestRequested(1, {}, seen.listener()));
  EXPECT_EQ(view.shown, state("Disconnected", true, false, false, false))
      << "E-STOP stays; the panels, CONNECT and a second self-test wait";
  // One self-test at a time, even for a different hub. The refusal is the return value alone: the
  // listener gets no report for it, so only one arrives.
  EXPECT_FALSE(controller.selfTestRequested(0, {}, seen.listener()));
  controller.tick();  // behind the self-test
  settle();
  ASSERT_EQ(seen.reports.size(), 1u);
  EXPECT_EQ(seen.reports[0].hubAddress, 3);
  EXPECT_EQ(seen.reports[0].bench.bridgeSerial, kBridgeSerial) << "the bridge of the hubs' port";
  EXPECT_FALSE(seen.reports[0].stoppedByEmergencyStop);
  EXPECT_EQ(seen.checks, selftest::selfTestPlan({})) << "each check as it ended, in order";
  EXPECT_EQ(view.switchedOff,
            (std::vector<RecordingView::SwitchedOff>{
                {1, seen.reports[0].motorsSwitchedOff, seen.reports[0].servosSwitchedOff}}))
      << "the channels whose switch-off the hub confirmed";
  // The status already says Connected because the tick queued behind the self-test ran in the same
  // settle().
  EXPECT_EQ(view.shown, state("Connected", true, true, true, true));
  // The log starts empty after connect(). KeepAlive and GetModuleStatus are left out of the check
  // because they go to both hubs, whichever one is under test.
  for (const auto& sent : hub.sent()) {
    if (sent.name != "KeepAlive" && sent.name != "GetModuleStatus") {
      EXPECT_EQ(sent.destination, 3) << sent.name << ": only the hub under test is tested";
    }
  }
}

TEST_F(ControllerTest, EmergencyStopEndsASelfTestAndItsReportSaysSo) {
  connect();
  SelfTestSeen seen;
  ASSERT_TRUE(controller.selfTestRequested(0, {}, seen.listener()));
  controller.emergencyStopClicked();  // the self-test is dropped before it began
  settle();
  // A self-test that never started still delivers one report, with every check in it marked as
  // skipped, so whoever waits for the result is not left waiting.
  ASSERT_EQ(seen.reports.size(), 1u);
  const auto& report = seen.reports[0];
  EXPECT_TRUE(report.stoppedByEmergencyStop);
  EXPECT_EQ(report.outcome(), selftest::Outcome::Incomplete);
  EXPECT_EQ(report.count(selftest::Verdict::Skip), static_cast<int>(report.checks.size()));
  EXPECT_EQ(controller.phase(), Phase::Stopped);
  EXPECT_EQ(view.shown, kStopped) << "every control usable again";
  EXPECT_EQ(disablesTo({2, 3}), (std::vector<int>{10, 10}));
}

TEST_F(ControllerTest, ClosingWhenNoHubIsLiveSendsNothingAndEndsAtOnce) {
  connect();
  controller.emergencyStopClicked();
  settle();
  hub.forget();
  controller.close();
  // Checked before settle(): the E-STOP has already stopped the hubs, so close() ends within the
  // call. With live hubs it ends only after their stop has run.
  EXPECT_EQ(view.closings, 1) << "nothing to wait for";
  // After close() a tick, a command and a CONNECT are each ignored, so the hubs receive nothing
  // more.
  controller.tick();
  controller.command([](HubSession& s) { s.module(0)->motors()[0].enable(); });
  controller.connectClicked();
  settle();
  EXPECT_TRUE(hub.sent().empty());
  EXPECT_EQ(controller.jobCount(), 0u);
}

TEST_F(ControllerTest, PanelsReplaceTheJobListWhole) {
  connect();
  int refreshes = 0;
  controller.replaceJobs([&](HubSession&) { ++refreshes; });
  // The controller's own job plus the refresh given here. Each call replaces the refreshes of the
  // one before, so calling it with none brings the count back to 1.
  EXPECT_EQ(controller.jobCount(), 2u);
  controller.tick();
  settle();
  EXPECT_EQ(refreshes, 1);
  controller.replaceJobs();
  EXPECT_EQ(controller.jobCount(), 1u);
  controller.tick();
  settle();
  // Still 1: the second tick ran without the refresh that had been taken out.
  EXPECT_EQ(refreshes, 1);
}

TEST_F(ControllerTest, EveryConnectedHubIsKeptAliveThroughALongCommandUntilTheStop) {
  connect();
  // A command that holds the hub thread, and with it the tick, for 2 s.
  controller.command(
      [](HubSession& s) { EXPECT_EQ(s.commMod->pause(2s), NUVcomm::PauseEnd::Elapsed); });
  // The two seconds pass on the virtual clock, so the test does not really wait for them.
  settle();
  // No tick is run here, so the KeepAlives counted come from the pause itself. Dividing the two
  // durations gives a whole number, rounded down: one KeepAlive to each hub for every full
  // interval.
  for (const int address : {2, 3}) {
    const auto sent = hub.sent();
    EXPECT_EQ(std::count_if(
                  sent.begin(), sent.end(),
                  [&](const auto& s) { return s.name == "KeepAlive" && s.destination == address; }),
              2s / NUVcomm::kKeepAliveInterval)
        << "hub " << address;
  }
  controller.emergencyStopClicked();
  settle();
  // The stop also takes the hubs off the engine's list, so a later long command no longer keeps
  // them alive.
  EXPECT_TRUE(session->commMod->guardedHubs().empty());
}

}  // namespace
}  // namespace nuv::console
