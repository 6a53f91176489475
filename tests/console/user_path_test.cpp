// The console as a technician meets it: the tab they chose stays, readouts that nothing
// refreshes say so, a pin made an output shows the level the hub reports, the hub dots
// turn unknown once the hubs are disconnected, a hub address that would clash is refused,
// and a dialog's Esc closes the dialog while one key stays E-STOP everywhere. The last test
// walks the whole path: CONNECT, each tab, E-STOP, CONNECT again, the self-test, a flash.

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSlider>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>

#include "console/app/ConsoleSettings.h"
#include "console/app/PortPicker.h"
#include "console/firmware/DeviceInfoPanel.h"
#include "console/firmware/SimulatedBridge.h"
#include "console/selftest/SelfTestDialog.h"
#include "sim/SimulatedHub.h"
#include "tests/console/firmware/FirmwareConsole.h"

using nuv::console::Application;
using nuv::console::DeviceInfoPanel;
using nuv::console::SelfTestDialog;
using nuv::console::test::FirmwareConsole;

namespace {

constexpr int kTimeoutMs = 8000;
constexpr std::uint8_t kFirstHub = 2;  // module 0
constexpr int kFirmwareTab = Application::kFirmwareTab;
const char* const kAnswering = "#2e7d32";  // the green of the hub dots

QTabWidget& tabs(FirmwareConsole& console) { return *console.find<QTabWidget>("Tab_frame"); }

template <class Widget>
Widget& nth(FirmwareConsole& console, const char* name, int index) {
  return *console.findAll<Widget>(name).at(index);
}

bool stale(const QWidget& readout) { return readout.property("stale").toBool(); }

QString hubDot(FirmwareConsole& console, int module) {
  auto* dot = console.find<QLabel>(QString("Hub_health_%1").arg(module));
  return dot == nullptr ? QString() : dot->text();
}

bool motorRunning(FirmwareConsole& console, std::uint8_t address, int motor) {
  bool enabled = false;
  console.chain->withHub(
      address, [&](nuv::sim::SimulatedHub& hub) { enabled = hub.state().motors[motor].enabled; });
  return enabled;
}

void pressStop(FirmwareConsole& console) {
  QSignalSpy stopped(&console.app(), &Application::stopped);
  console.find<QPushButton>("Quit_button")->click();
  QVERIFY(stopped.wait(kTimeoutMs));
}

QStringList boxNames(FirmwareConsole& console) {
  QStringList names;
  for (auto* box : console.window->findChildren<QMessageBox*>()) names << box->objectName();
  return names;
}

long addressChangesSent(FirmwareConsole& console) {
  const auto names = console.received();
  return std::count(names.begin(), names.end(), "SetNewModuleAddress");
}

// A firmware image the simulated boot loader takes.
QString writeImage(const QTemporaryDir& dir) {
  QByteArray bytes(20000, '\x5A');
  const QByteArray marker = "NUVFW:NUV Corvane Hub 2.0.0 (flashed)";
  bytes.replace(64, marker.size() + 1, marker + '\0');
  QFile file(dir.filePath("hub.bin"));
  file.open(QIODevice::WriteOnly);
  file.write(bytes);
  return file.fileName();
}

void makeActive(QWidget* window) {
  window->activateWindow();
  QApplication::setActiveWindow(window);
  QVERIFY(QTest::qWaitForWindowActive(window));
}

}  // namespace

class UserPathTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

  // The channel tabs rest while CONNECT, E-STOP, the self-test and a flash run; the tab
  // strip moves off them, and back once they are enabled again.
  void theUsersTabStaysThroughConnectAndStop_data() {
    QTest::addColumn<int>("tab");
    for (int tab = Application::kMotorTab; tab <= Application::kGpioTab; ++tab) {
      QTest::addRow("tab %d", tab) << tab;
    }
  }
  void theUsersTabStaysThroughConnectAndStop() {
    QFETCH(int, tab);
    FirmwareConsole console;
    tabs(console).setCurrentIndex(tab);
    QVERIFY(console.connectHubs());
    QCOMPARE(tabs(console).currentIndex(), tab);
    pressStop(console);
    QCOMPARE(tabs(console).currentIndex(), kFirmwareTab);  // the only one enabled
    QVERIFY(console.connectHubs());
    QCOMPARE(tabs(console).currentIndex(), tab);
  }

  // A motor readout is refreshed while its motor was touched last; once an analog POLL
  // takes the one refresh job, it is marked stale at the next tick, its age in its tooltip.
  // After E-STOP every readout is stale.
  void readoutsNothingRefreshesAreMarkedStale() {
    FirmwareConsole console;
    QVERIFY(console.connectHubs());
    auto& motorReadout = nth<QLabel>(console, "Motor_values", 0);
    const QString startText = motorReadout.text();
    nth<QSlider>(console, "Speed_slider", 0).setValue(16000);
    QTRY_VERIFY_WITH_TIMEOUT(motorReadout.text() != startText, kTimeoutMs);
    QVERIFY(!stale(motorReadout));

    nth<QPushButton>(console, "Button_1", 0).click();  // analog POLL of hub 0
    auto& volts = nth<QLabel>(console, "voltage_value_1", 0);
    QTRY_VERIFY_WITH_TIMEOUT(volts.text().endsWith("volts"), kTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(stale(motorReadout), kTimeoutMs);
    QVERIFY2(motorReadout.toolTip().contains(" s ago"), qPrintable(motorReadout.toolTip()));
    QVERIFY(!stale(volts));
    QVERIFY(motorRunning(console, kFirstHub, 0));  // stale, not stopped: the motor runs on

    // Touching the motor again makes its readout live again.
    nth<QSlider>(console, "Speed_slider", 0).setValue(8000);
    QTRY_VERIFY_WITH_TIMEOUT(!stale(motorReadout), kTimeoutMs);
    QVERIFY(!motorReadout.toolTip().contains(" s ago"));
    QTRY_VERIFY_WITH_TIMEOUT(stale(volts), kTimeoutMs);

    pressStop(console);
    QVERIFY(stale(motorReadout));
    QVERIFY(stale(volts));
  }

  // "OUT" sends the direction only; the box then shows the level the hub reports the pin
  // drives, not a tick nobody sent.
  void outShowsTheLevelTheHubReports_data() {
    QTest::addColumn<bool>("driven");
    QTest::newRow("low") << false;
    QTest::newRow("high") << true;
  }
  void outShowsTheLevelTheHubReports() {
    QFETCH(bool, driven);
    FirmwareConsole console;
    console.chain->withHub(
        kFirstHub, [&](nuv::sim::SimulatedHub& hub) { hub.state().pins[5].outputLevel = driven; });
    QVERIFY(console.connectHubs());
    nth<QPushButton>(console, "output_button", 5).click();
    auto& box = nth<QCheckBox>(console, "Checkbutton_1", 5);
    const Qt::CheckState expected = driven ? Qt::Checked : Qt::Unchecked;
    QTRY_COMPARE_WITH_TIMEOUT(box.checkState(), expected, kTimeoutMs);
    QVERIFY(box.isEnabled());
    // What the box shows is what the pin drives: a click sets the other level.
    box.click();
    bool level = driven;
    QTRY_VERIFY_WITH_TIMEOUT((console.chain->withHub(kFirstHub,
                                                     [&](nuv::sim::SimulatedHub& hub) {
                                                       level = hub.state().pins[5].outputLevel;
                                                     }),
                              level != driven),
                             kTimeoutMs);
    // An output's box is what the user set: it is never marked stale.
    QTest::qWait(3 * Application::kTickMilliseconds);
    QVERIFY(!stale(box));
  }

  // Green while a hub answers; once the port is closed nothing is known of it: grey.
  void hubDotsTurnUnknownWhenDisconnected_data() {
    QTest::addColumn<bool>("byStop");
    QTest::newRow("E-STOP") << true;
    QTest::newRow("CONNECT finding no hub") << false;
  }
  void hubDotsTurnUnknownWhenDisconnected() {
    QFETCH(bool, byStop);
    FirmwareConsole console;
    QVERIFY(console.connectHubs());
    for (int module : {0, 1}) {
      QTRY_VERIFY_WITH_TIMEOUT(hubDot(console, module).contains(kAnswering), kTimeoutMs);
    }
    if (byStop) {
      pressStop(console);
    } else {
      console.chain->setSilent(2, true);
      console.chain->setSilent(3, true);
      console.find<QPushButton>("Connect_button")->click();
      QTRY_VERIFY_WITH_TIMEOUT(boxNames(console).contains("Connect_failure"), 3 * kTimeoutMs);
    }
    for (int module : {0, 1}) {
      QVERIFY2(!hubDot(console, module).contains(kAnswering), qPrintable(hubDot(console, module)));
      QVERIFY2(hubDot(console, module).contains("not connected"),
               qPrintable(hubDot(console, module)));
    }
  }

  // An address another hub of the chain has, or 0, is refused with a message, and nothing
  // is sent.
  void clashingAddressIsRefused_data() {
    QTest::addColumn<int>("module");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("reason");
    QTest::newRow("the other hub's") << 1 << "2"
                                     << "Module 0 already has address 2";
    QTest::newRow("zero") << 0 << "0"
                          << "Address 0 cannot be given to a hub";
  }
  void clashingAddressIsRefused() {
    QFETCH(int, module);
    QFETCH(QString, typed);
    QFETCH(QString, reason);
    FirmwareConsole console;
    QVERIFY(console.connectHubs());
    auto& panel = *console.findAll<DeviceInfoPanel>("device_info").at(module);
    auto& entry = *panel.findChild<QLineEdit*>("addr_entry");
    // The entry takes no 0 typed alone: one left over by a deletion.
    entry.clear();
    QTest::keyClicks(&entry, "1" + typed);
    QTest::keyClick(&entry, Qt::Key_Home);
    QTest::keyClick(&entry, Qt::Key_Delete);
    QCOMPARE(entry.text(), typed);
    panel.findChild<QPushButton*>("Set_address_button")->click();
    QTRY_VERIFY(boxNames(console).contains("Address_refused"));
    QVERIFY2(console.messageBoxes().join('\n').contains(reason),
             qPrintable(console.messageBoxes().join('\n')));
    QTest::qWait(Application::kTickMilliseconds);
    QCOMPARE(addressChangesSent(console), 0L);
    QCOMPARE(console.chain->hubAddresses(), (std::vector<std::uint8_t>{2, 3}));
  }

  // Esc in a dialog closes it and stops nothing; the E-STOP key stops from the dialog too,
  // and while a self-test runs its dialog's Esc is E-STOP.
  void escapeClosesADialogAndTheStopKeyStops() {
    FirmwareConsole console;
    QVERIFY(console.connectHubs());
    nth<QSlider>(console, "Speed_slider", 1).setValue(16000);
    QTRY_VERIFY_WITH_TIMEOUT(motorRunning(console, kFirstHub, 1), kTimeoutMs);
    SelfTestDialog& dialog = console.window->selfTestDialog();
    dialog.show();
    makeActive(&dialog);

    QTest::keyClick(&dialog, Qt::Key_Escape);
    QTRY_VERIFY(!dialog.isVisible());
    QVERIFY(console.find<QPushButton>("Quit_button")->isEnabled());
    QVERIFY(motorRunning(console, kFirstHub, 1));

    dialog.show();
    makeActive(&dialog);
    QSignalSpy stopped(&console.app(), &Application::stopped);
    QTest::keyClick(dialog.findChild<QWidget*>("SelfTest_hub"), Qt::Key_F12);
    QVERIFY(stopped.wait(kTimeoutMs));
    QVERIFY(!motorRunning(console, kFirstHub, 1));
    QVERIFY(dialog.isVisible());
    const QString tip = console.find<QPushButton>("Quit_button")->toolTip();
    QVERIFY2(tip.contains("Esc") && tip.contains("F12"), qPrintable(tip));

    // A self-test turning the motors: Esc in its dialog stops it.
    QVERIFY(console.connectHubs());
    dialog.confirmMotors = [](const QString&) { return true; };
    dialog.findChild<QCheckBox*>("SelfTest_motors")->setChecked(true);
    dialog.findChild<QPushButton*>("SelfTest_start")->click();
    QTRY_VERIFY_WITH_TIMEOUT(console.app().controller().selfTesting(), kTimeoutMs);
    QSignalSpy stoppedAgain(&console.app(), &Application::stopped);
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QVERIFY(stoppedAgain.wait(kTimeoutMs));
    QVERIFY(dialog.isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!console.app().controller().selfTesting(), kTimeoutMs);
  }

  // The picker lists the hub ports found (not the other serial ports); CONNECT opens the one
  // chosen, and the next run chooses the last port that found hubs again.
  void portPickerListsTheHubPortsAndRemembersTheLastOne() {
    nuv::console::rememberHubPort("");
    const auto forget = qScopeGuard([] { nuv::console::rememberHubPort(""); });
    const QTemporaryDir dir;
    // The hub port's name stays while the simulated chain behind it changes.
    const QString link = dir.filePath("hub-port");
    const QString missing = dir.filePath("no-such-port");
    const auto ports = [link, missing] {
      return std::vector<nuv::comPort>{
          {"DQ0001", link.toStdString()}, {"DQ0002", missing.toStdString()}, {"FTX", "/dev/ttyS9"}};
    };
    {
      FirmwareConsole console({}, FirmwareConsole::defaultHubs(), ports);
      QVERIFY(QFile::link(QString::fromStdString(console.chain->ptyPath()), link));
      auto& picker = *console.find<nuv::console::PortPicker>("Port_picker");
      QCOMPARE(picker.chosenPort(), QString());
      picker.showPopup();
      QTRY_COMPARE_WITH_TIMEOUT(picker.count(), 3, kTimeoutMs);
      picker.hidePopup();
      QCOMPARE(picker.itemText(0), QString(nuv::console::PortPicker::kAnyPort));
      QCOMPARE(picker.itemData(1).toString(), link);
      QCOMPARE(picker.itemData(2).toString(), missing);

      picker.setCurrentIndex(2);
      console.find<QPushButton>("Connect_button")->click();
      QTRY_VERIFY_WITH_TIMEOUT(boxNames(console).contains("Connect_failure"), 3 * kTimeoutMs);
      QVERIFY2(console.messageBoxes().join('\n').contains(missing),
               qPrintable(console.messageBoxes().join('\n')));
      console.closeMessageBoxes();
      QCOMPARE(nuv::console::lastHubPort(), QString());

      picker.setCurrentIndex(1);
      QVERIFY(console.connectHubs());
      QTRY_COMPARE_WITH_TIMEOUT(nuv::console::lastHubPort(), link, kTimeoutMs);
    }
    QVERIFY(QFile::remove(link));
    FirmwareConsole console({}, FirmwareConsole::defaultHubs(), ports);
    QVERIFY(QFile::link(QString::fromStdString(console.chain->ptyPath()), link));
    auto& picker = *console.find<nuv::console::PortPicker>("Port_picker");
    QTRY_COMPARE_WITH_TIMEOUT(picker.chosenPort(), link, kTimeoutMs);
    QVERIFY(console.connectHubs());
  }

  // The technician's path, checked at each step: the tab shown, the stale marks, the hub
  // dots and what an output pin shows.
  void walksTheUsersPath() {
    FirmwareConsole console({RODODO_DIR});
    console.useBridge(nuv::console::simulatedBridge(*console.chain));
    QTabWidget& tab = tabs(console);
    QCOMPARE(tab.currentIndex(), static_cast<int>(Application::kMotorTab));

    // CONNECT: the DC Motors tab stays, the dots turn green.
    QVERIFY(console.connectHubs());
    QCOMPARE(tab.currentIndex(), static_cast<int>(Application::kMotorTab));
    QTRY_VERIFY_WITH_TIMEOUT(hubDot(console, 0).contains(kAnswering), kTimeoutMs);

    // A motor runs; its readout is live.
    auto& motorReadout = nth<QLabel>(console, "Motor_values", 0);
    nth<QSlider>(console, "Speed_slider", 0).setValue(16000);
    QTRY_VERIFY_WITH_TIMEOUT(motorRunning(console, kFirstHub, 0), kTimeoutMs);
    QTest::qWait(2 * Application::kTickMilliseconds);
    QVERIFY(!stale(motorReadout));

    // Each tab in turn: nothing moves the user off it.
    for (int shown = Application::kServoTab; shown <= Application::kGpioTab; ++shown) {
      tab.setCurrentIndex(shown);
      QTest::qWait(Application::kTickMilliseconds);
      QCOMPARE(tab.currentIndex(), shown);
    }
    // GPIO: an analog POLL takes the refresh; the motor readout goes stale.
    nth<QPushButton>(console, "Button_1", 0).click();
    auto& volts = nth<QLabel>(console, "voltage_value_1", 0);
    QTRY_VERIFY_WITH_TIMEOUT(stale(motorReadout), kTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(volts.text().endsWith("volts") && !stale(volts), kTimeoutMs);
    // Pin 0 made an output shows the level it drives: low.
    nth<QPushButton>(console, "output_button", 0).click();
    auto& box = nth<QCheckBox>(console, "Checkbutton_1", 0);
    QTRY_COMPARE_WITH_TIMEOUT(box.checkState(), Qt::Unchecked, kTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(stale(volts), kTimeoutMs);  // OUT left only the keep-alive
    QCOMPARE(tab.currentIndex(), static_cast<int>(Application::kGpioTab));

    // E-STOP: the Firmware tab is the only one left; dots unknown; every readout stale.
    pressStop(console);
    QVERIFY(!motorRunning(console, kFirstHub, 0));
    QCOMPARE(tab.currentIndex(), kFirmwareTab);
    QVERIFY(hubDot(console, 0).contains("not connected"));
    QVERIFY(stale(motorReadout));

    // CONNECT again: back on GPIO, fresh panels (pin 0 an input again), green dots.
    QVERIFY(console.connectHubs());
    QCOMPARE(tab.currentIndex(), static_cast<int>(Application::kGpioTab));
    QTRY_VERIFY_WITH_TIMEOUT(hubDot(console, 0).contains(kAnswering), kTimeoutMs);
    QVERIFY(!nth<QCheckBox>(console, "Checkbutton_1", 0).isEnabled());
    QVERIFY(nth<QPushButton>(console, "poll_button", 0).isEnabled());
    // Fresh panels: their zeros are no reading, and say so.
    for (auto* readout : console.findAll<QLabel>("Motor_values")) {
      QVERIFY(stale(*readout));
      QVERIFY2(readout->toolTip().startsWith("Not read yet"), qPrintable(readout->toolTip()));
    }

    // The self-test: the channel tabs rest while it runs, then GPIO is shown again.
    SelfTestDialog& dialog = console.window->selfTestDialog();
    dialog.show();
    dialog.findChild<QPushButton*>("SelfTest_start")->click();
    QTRY_VERIFY_WITH_TIMEOUT(dialog.report().has_value(), 30000);
    QCOMPARE(tab.currentIndex(), static_cast<int>(Application::kGpioTab));
    QTRY_VERIFY_WITH_TIMEOUT(hubDot(console, 0).contains(kAnswering), kTimeoutMs);
    dialog.close();

    // The flash: stopped on the Firmware tab, dots unknown; CONNECT brings GPIO back.
    const QTemporaryDir dir;
    console.choose(writeImage(dir));
    QVERIFY(console.flash());
    QVERIFY(console.stopped());
    QCOMPARE(tab.currentIndex(), kFirmwareTab);
    QVERIFY(hubDot(console, 0).contains("not connected"));
    QVERIFY(console.connectHubs());
    QCOMPARE(tab.currentIndex(), static_cast<int>(Application::kGpioTab));
    QTRY_VERIFY_WITH_TIMEOUT(hubDot(console, 0).contains(kAnswering), kTimeoutMs);
  }
};

QTEST_MAIN(UserPathTest)
#include "user_path_test.moc"
