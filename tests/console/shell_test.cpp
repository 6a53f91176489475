// The console window: start-up, CONNECT, the tick, E-STOP, a pulled cable, closing.

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QDockWidget>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMovie>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <csignal>

#include "console/app/TerminalSignals.h"
#include "console/selftest/SelfTestDialog.h"
#include "protocol/NUVmessages.h"
#include "sim/SimulatedHub.h"
#include "tests/console/ConsoleFixture.h"

using nuv::console::Application;
using nuv::console::SelfTestDialog;
using nuv::console::test::ConsoleFixture;

namespace {

constexpr int kTimeoutMs = 8000;

long count(const std::vector<std::string>& names, const std::string& name) {
  return std::count(names.begin(), names.end(), name);
}

// Every motor and servo of the hub at `address` is disabled.
bool everyOutputOff(ConsoleFixture& console, int address) {
  bool off = true;
  console.chain->withHub(address, [&](nuv::sim::SimulatedHub& hub) {
    for (const auto& motor : hub.state().motors) off = off && !motor.enabled;
    for (const auto& servo : hub.state().servos) off = off && !servo.enabled;
  });
  return off;
}

bool motorRunning(ConsoleFixture& console, int address, int motor) {
  bool enabled = false;
  console.chain->withHub(
      address, [&](nuv::sim::SimulatedHub& hub) { enabled = hub.state().motors[motor].enabled; });
  return enabled;
}

// The self-test dialog, shown, with the motors ticked and their warning answered.
SelfTestDialog& motorSelfTest(ConsoleFixture& console) {
  SelfTestDialog& dialog = console.window->selfTestDialog();
  dialog.confirmMotors = [](const QString&) { return true; };
  dialog.findChild<QCheckBox*>("SelfTest_motors")->setChecked(true);
  dialog.show();
  return dialog;
}

}  // namespace

class ShellTest : public QObject {
  Q_OBJECT

 private slots:
  void startsDisconnectedWithEveryTabSelectable() {
    ConsoleFixture console;
    QCOMPARE(console.window->windowTitle(), QString("NUV Hub Interface"));
    QCOMPARE(console.find<QLabel>("Connected_Label")->text(), QString("Disconnected"));
    QCOMPARE(console.find<QPushButton>("Connect_button")->text(), QString("CONNECT"));
    QCOMPARE(console.find<QPushButton>("Quit_button")->text(), QString("E-STOP"));
    QVERIFY(console.find<QPushButton>("Quit_button")->isEnabled());
    auto* tabs = console.find<QTabWidget>("Tab_frame");
    const QStringList captions{"DC Motors", "Servo Motors", "I2C Devices", "GPIO Control",
                               "Firmware"};
    QCOMPARE(tabs->count(), captions.size());
    for (int tab = 0; tab < tabs->count(); ++tab) {
      QCOMPARE(tabs->tabText(tab), captions[tab]);
      QVERIFY(tabs->isTabEnabled(tab));
    }
    for (const char* frame :
         {"DC_Motor_frame", "Servo_Motor_frame", "I2C_Device_frame", "IO_tab", "Firmware_tab"}) {
      QVERIFY2(console.find<QWidget>(frame) != nullptr, frame);
    }
    QVERIFY(console.chain->wireLog().empty());
  }

  // A menu entry starts the console in the user's home folder, where there is no
  // resource/: the pictures then come from the data folder beside the program's folder.
  // The build tree has one at build/default/share, beside bin/ and tests/.
  void showsBannerAndIconWhenStartedOutsideTheCheckout() {
    const QString startFolder = QDir::currentPath();
    QTemporaryDir home;
    QVERIFY(QDir::setCurrent(home.path()));
    ConsoleFixture console;
    QVERIFY(QDir::setCurrent(startFolder));
    auto* banner = console.find<QLabel>("Top_Banner")->movie();
    QVERIFY(banner != nullptr && banner->isValid());
    QVERIFY(!console.window->windowIcon().isNull());
  }

  void connectDiscoversAndTheFirstTickShowsConnected() {
    ConsoleFixture console;
    QVERIFY(console.connectHubs());
    QCOMPARE(console.app().moduleCount(), 2);
    QCOMPARE(console.app().hubs().addresses, (std::vector<std::uint8_t>{2, 3}));
    QVERIFY(console.app().hubs().firmwareVersion.starts_with("NUV Corvane Hub"));
    QCOMPARE(console.find<QLabel>("Connected_Label")->text(), QString("Disconnected"));
    QTRY_COMPARE_WITH_TIMEOUT(console.find<QLabel>("Connected_Label")->text(), QString("Connected"),
                              3000);
    const auto names = console.received();
    QCOMPARE(count(names, "Discovery"), 1L);
    QVERIFY(count(names, "KeepAlive") >= 2);
    QVERIFY(count(names, "GetModuleStatus") >= 2);
  }

  void silentHubIsNamedInsteadOfConnected() {
    ConsoleFixture console;
    QVERIFY(console.connectHubs());
    console.chain->setSilent(3, true);
    QTRY_COMPARE_WITH_TIMEOUT(console.find<QLabel>("Connected_Label")->text(),
                              QString("No answer from module 1 (address 3)"), 12000);
    console.chain->setSilent(3, false);
    QTRY_COMPARE_WITH_TIMEOUT(console.find<QLabel>("Connected_Label")->text(), QString("Connected"),
                              12000);
  }

  void emergencyStopDisablesEveryMotorAndServoAndStops() {
    ConsoleFixture console;
    QVERIFY(console.connectHubs());
    QSignalSpy stopped(&console.app(), &Application::stopped);
    console.chain->clearWireLog();
    console.find<QPushButton>("Quit_button")->click();
    // The user cannot drive anything once E-STOP was clicked...
    QVERIFY(!console.find<QPushButton>("Quit_button")->isEnabled());
    QVERIFY(!console.find<QTabWidget>("Tab_frame")->isTabEnabled(0));
    // ...and the window shows the stopped state once the hubs confirmed.
    QVERIFY(stopped.wait(5000));
    QCOMPARE(console.find<QLabel>("Connected_Label")->text(), QString("Disconnected"));
    QVERIFY(console.find<QLabel>("Status_note")->text().isEmpty());
    auto* tabs = console.find<QTabWidget>("Tab_frame");
    for (int tab = 0; tab < 4; ++tab) QVERIFY(!tabs->isTabEnabled(tab));
    QVERIFY(tabs->isTabEnabled(4));
    // Ten kill-switch messages per hub: 4 motors and 6 servos disabled.
    QTRY_COMPARE_WITH_TIMEOUT(count(console.received(), "SetMotorChannelEnable") +
                                  count(console.received(), "SetServoEnable"),
                              20L, 5000);
    // The tick runs idle: nothing more reaches the hubs.
    const auto afterStop = console.received().size();
    QTest::qWait(1200);
    QCOMPARE(console.received().size(), afterStop);

    // CONNECT again brings everything back, with a single tick.
    QVERIFY(console.connectHubs());
    QVERIFY(console.find<QPushButton>("Quit_button")->isEnabled());
    for (int tab = 0; tab < 4; ++tab) QVERIFY(tabs->isTabEnabled(tab));
    console.chain->clearWireLog();
    QTest::qWait(2100);
    const auto keepAlives = count(console.received(), "KeepAlive");
    QVERIFY2(keepAlives >= 6 && keepAlives <= 10, std::to_string(keepAlives).c_str());
  }

  void pulledCableRunsTheEmergencyStop() {
    ConsoleFixture console;
    QVERIFY(console.connectHubs());
    QSignalSpy stopped(&console.app(), &Application::stopped);
    console.chain->pullCable();
    QVERIFY(stopped.wait(3000));
    QCOMPARE(console.find<QLabel>("Connected_Label")->text(), QString("Disconnected"));
    QVERIFY(!console.find<QPushButton>("Quit_button")->isEnabled());
    QVERIFY(!console.find<QTabWidget>("Tab_frame")->isTabEnabled(0));
  }

  void connectWithoutHubsChangesNothing() {
    nuv::sim::HubConfig hub;
    ConsoleFixture console({hub});
    console.chain->setSilent(2, true);
    QSignalSpy connected(&console.app(), &Application::connected);
    console.find<QPushButton>("Connect_button")->click();
    QVERIFY(!connected.wait(6000));
    QCOMPARE(console.app().moduleCount(), 0);
    QCOMPARE(console.find<QLabel>("Connected_Label")->text(), QString("Disconnected"));
  }

  void theJobListFollowsThePanelTouchedLast() {
    ConsoleFixture console;
    QVERIFY(console.connectHubs());
    console.findAll<QSlider>("Speed_slider").front()->setValue(16000);  // motor 0 of hub 0
    QTRY_VERIFY_WITH_TIMEOUT(count(console.received(), "GetMotorEncoderPosition") >= 2, 3000);

    QPushButton* analogPoll = nullptr;
    for (auto* pack : console.findAll<QGroupBox>("analog_pack")) {
      if (pack->title() == "Analog Inputs Module: 0")
        analogPoll = pack->findChild<QPushButton*>("Button_1");
    }
    QVERIFY(analogPoll != nullptr);
    analogPoll->click();
    QTest::qWait(700);  // a tick that may have started before the click
    console.chain->clearWireLog();
    QTest::qWait(1200);
    const auto names = console.received();
    QCOMPARE(count(names, "GetMotorEncoderPosition"), 0L);
    QVERIFY(count(names, "GetADC") >= 4);
    // The motor keeps its power.
    bool running = false;
    console.chain->withHub(2, [&](nuv::sim::SimulatedHub& hub) {
      running = hub.state().motors[0].enabled && hub.state().motors[0].power == 16000;
    });
    QVERIFY(running);
  }

  // Closing stops every hub first: the motor under test does not go on turning. The
  // window goes at once, the program only once the hubs confirmed.
  void closingStopsTheHubsBeforeTheProgramEnds() {
    ConsoleFixture console;
    QVERIFY(console.connectHubs());
    console.findAll<QSlider>("Speed_slider").at(4)->setValue(16000);  // motor 0 of hub 3
    QTRY_VERIFY_WITH_TIMEOUT(motorRunning(console, 3, 0), kTimeoutMs);
    SelfTestDialog& dialog = motorSelfTest(console);
    dialog.findChild<QPushButton*>("SelfTest_start")->click();
    QTRY_VERIFY_WITH_TIMEOUT(motorRunning(console, 2, 0), 30000);

    console.window->close();
    QVERIFY(!console.window->isVisible());
    QVERIFY(!dialog.isVisible());
    QCOMPARE(console.programEnds, 0);
    QTRY_COMPARE_WITH_TIMEOUT(console.programEnds, 1, kTimeoutMs);
    QVERIFY(everyOutputOff(console, 2));
    QVERIFY(everyOutputOff(console, 3));
    QVERIFY(console.notStoppedWarnings.empty());
    console.chain->clearWireLog();
    QTest::qWait(700);
    QVERIFY(console.received().empty());
  }

  // Closing while a hub refuses the disable: the window is gone, so before the program ends
  // the user is told, in a box of its own, which hub may still be live.
  void closingTellsWhichHubMayStillBeLive() {
    ConsoleFixture console;
    QVERIFY(console.connectHubs());
    console.findAll<QSlider>("Speed_slider").at(4)->setValue(16000);  // motor 0 of hub 3
    QTRY_VERIFY_WITH_TIMEOUT(motorRunning(console, 3, 0), kTimeoutMs);
    console.chain->setRefused(3, nuv::SetMotorChannelEnable::kType, true);

    console.window->close();
    QTRY_COMPARE_WITH_TIMEOUT(console.programEnds, 1, kTimeoutMs);
    QCOMPARE(console.notStoppedWarnings.size(), 1U);
    const QString& warning = console.notStoppedWarnings.front();
    QVERIFY2(warning.contains("NOT CONFIRMED STOPPED") && warning.contains("(address 3)") &&
                 !warning.contains("(address 2)"),
             qPrintable(warning));
  }

  // Closing with no hub connected ends the program at once and sends nothing.
  void closingBeforeConnectSendsNothing() {
    ConsoleFixture console;
    console.window->close();
    QCOMPARE(console.programEnds, 1);
    QVERIFY(console.chain->wireLog().empty());
  }

  // Ctrl-C, a closed terminal or kill close the window as its close button does: the hubs
  // are stopped before the program ends.
  void aTerminalSignalClosesTheWindowAfterStoppingTheHubs_data() {
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGHUP") << SIGHUP;
    QTest::newRow("SIGQUIT") << SIGQUIT;
  }
  void aTerminalSignalClosesTheWindowAfterStoppingTheHubs() {
    QFETCH(int, signal);
    ConsoleFixture console;
    QVERIFY(console.connectHubs());
    console.findAll<QSlider>("Speed_slider").at(0)->setValue(16000);  // motor 0 of hub 2
    QTRY_VERIFY_WITH_TIMEOUT(motorRunning(console, 2, 0), kTimeoutMs);
    const nuv::console::TerminalSignals terminal(*console.window);
    std::raise(signal);
    std::raise(signal);  // a second one does not cut the stop short
    QTRY_COMPARE_WITH_TIMEOUT(console.programEnds, 1, kTimeoutMs);
    QVERIFY(!console.window->isVisible());
    QVERIFY(everyOutputOff(console, 2));
    QVERIFY(everyOutputOff(console, 3));
  }

  // Esc is E-STOP wherever the focus is in the main window; the E-STOP key is E-STOP there
  // and in the self-test dialog too (whose Esc closes it).
  void stopKeysAreEmergencyStopWhateverHasTheFocus_data() {
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    const int esc = Qt::Key_Escape;
    const int stopKey = Application::kEmergencyStopKey;
    for (const auto& [name, key] : {std::pair{"Esc", esc}, std::pair{"E-STOP key", stopKey}}) {
      QTest::addRow("%s, a motor slider", name) << "Speed_slider" << key;
      QTest::addRow("%s, a motor power entry", name) << "Java_entry" << key;
      QTest::addRow("%s, the tab strip", name) << "Tab_frame" << key;
      QTest::addRow("%s, CONNECT", name) << "Connect_button" << key;
      QTest::addRow("%s, the traffic filter", name) << "Hub_filter" << key;
    }
    QTest::newRow("the self-test's motor power") << "SelfTest_power" << stopKey;
    QTest::newRow("the self-test's hub list") << "SelfTest_hub" << stopKey;
    QTest::newRow("the self-test's checks") << "SelfTest_checks" << stopKey;
  }
  void stopKeysAreEmergencyStopWhateverHasTheFocus() {
    QFETCH(QString, focus);
    QFETCH(int, key);
    ConsoleFixture console;
    QVERIFY(console.connectHubs());
    console.findAll<QSlider>("Speed_slider").at(1)->setValue(16000);  // motor 1 of hub 2
    QTRY_VERIFY_WITH_TIMEOUT(motorRunning(console, 2, 1), kTimeoutMs);
    console.window->findChild<QAction*>("Traffic_dock_action")->trigger();
    SelfTestDialog& dialog = console.window->selfTestDialog();
    dialog.findChild<QCheckBox*>("SelfTest_motors")->setChecked(true);  // the power box too
    dialog.show();
    auto* target = console.window->findChildren<QWidget*>(focus).value(0);
    QVERIFY2(target != nullptr, qPrintable(focus));
    QWidget* window = target->window();
    window->activateWindow();
    QApplication::setActiveWindow(window);
    QVERIFY(QTest::qWaitForWindowActive(window));
    target->setFocus();
    QTRY_VERIFY(target->hasFocus());

    QSignalSpy stopped(&console.app(), &Application::stopped);
    QTest::keyClick(target, static_cast<Qt::Key>(key));
    QVERIFY(stopped.wait(kTimeoutMs));
    QVERIFY(!console.find<QPushButton>("Quit_button")->isEnabled());
    QVERIFY(everyOutputOff(console, 2));
    QVERIFY2(dialog.isVisible(), "the key stops; it does not close the dialog");
    const QString tip = console.find<QPushButton>("Quit_button")->toolTip();
    QVERIFY(tip.contains("Esc"));
    QVERIFY(tip.contains(QKeySequence(Application::kEmergencyStopKey).toString()));
  }
};

QTEST_MAIN(ShellTest)
#include "shell_test.moc"
