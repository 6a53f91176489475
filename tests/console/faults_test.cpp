// The console on a bench that misbehaves: a silent hub, E-STOP in the middle of work, a
// hub that does not take its new address, a wheel turned over a slider, a poll answer
// that comes too late, four hubs on a small screen, the window closed during a flash.

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTabWidget>
#include <QtTest>
#include <algorithm>
#include <chrono>
#include <optional>
#include <set>
#include <vector>

#include "console/app/MainWindow.h"
#include "link/NUVcomm.h"
#include "protocol/NUVmessages.h"
#include "selftest/SelfTest.h"
#include "sim/SimulatedHub.h"
#include "tests/console/ConsoleFixture.h"
#include "tests/console/firmware/FirmwareConsole.h"
#include "tests/console/firmware/RecordingFtdi.h"
#include "tests/console/firmware/StandInFlasher.h"

using nuv::console::Application;
using nuv::console::test::ConsoleFixture;
using nuv::console::test::FirmwareConsole;
using nuv::console::test::RecordingFtdi;
using nuv::console::test::StandInFlasher;

namespace {

constexpr int kTimeoutMs = 8000;

std::vector<nuv::sim::HubConfig> hubsAt(std::initializer_list<int> addresses) {
  std::vector<nuv::sim::HubConfig> hubs;
  for (const int address : addresses) {
    nuv::sim::HubConfig hub;
    hub.address = static_cast<std::uint8_t>(address);
    hub.parent = hubs.empty() ? 1 : 0;
    hubs.push_back(hub);
  }
  return hubs;
}

// The packets that reached the hubs since the last clear, as "name to address".
constexpr std::size_t kMsgNumOffset = 6;  // in a packet's header

QStringList traffic(const ConsoleFixture& console) {
  QStringList lines;
  for (const auto& record : console.chain->wireLog()) {
    lines << QString("%1 to %2").arg(QString::fromStdString(record.name)).arg(record.destination);
  }
  return lines;
}

bool motorRunning(ConsoleFixture& console, int address, int motor) {
  bool enabled = false;
  console.chain->withHub(
      address, [&](nuv::sim::SimulatedHub& hub) { enabled = hub.state().motors[motor].enabled; });
  return enabled;
}

QPushButton* analogPoll(ConsoleFixture& console, int module) {
  for (auto* pack : console.findAll<QGroupBox>("analog_pack")) {
    if (pack->title() == QString("Analog Inputs Module: %1").arg(module)) {
      return pack->findChild<QPushButton*>("Button_1");
    }
  }
  return nullptr;
}

}  // namespace

class FaultsTest : public QObject {
  Q_OBJECT

 private slots:
  // A silent hub ahead in the list does not hold up the stop of the hub behind it (it gets
  // at most one try of each disable first), and the window says which hub did not confirm.
  void emergencyStopReachesTheAnsweringHubFirst() {
    ConsoleFixture console(hubsAt({2, 3}));
    QVERIFY(console.connectHubs());
    console.findAll<QSlider>("Speed_slider").at(4)->setValue(16000);  // motor 0 of hub 3
    QTRY_VERIFY_WITH_TIMEOUT(motorRunning(console, 3, 0), kTimeoutMs);
    console.chain->setSilent(2, true);
    console.chain->clearWireLog();

    console.find<QPushButton>("Quit_button")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!motorRunning(console, 3, 0), kTimeoutMs);
    const QStringList sent = traffic(console);
    const auto log = console.chain->wireLog();
    const auto firstToHub3 = std::find_if(
        log.begin(), log.end(), [](const auto& record) { return record.destination == 3; });
    QVERIFY(firstToHub3 != log.end());
    // Each disable as it goes on the wire, but for its message number and checksum.
    std::set<std::vector<std::uint8_t>> triesOfHub2;
    for (auto record = log.begin(); record != firstToHub3; ++record) {
      auto disable = record->bytes;
      disable.at(kMsgNumOffset) = 0;
      disable.pop_back();
      QVERIFY2(
          record->destination == 2 && triesOfHub2.insert(disable).second,
          qPrintable("at most one quick try of each disable of hub 2 first: " + sent.join(", ")));
    }
    QTRY_VERIFY_WITH_TIMEOUT(console.find<QLabel>("Status_note")
                                 ->text()
                                 .contains("not confirmed yet by module 0 "
                                           "(address 2)"),
                             kTimeoutMs);
    QVERIFY(!console.find<QPushButton>("Quit_button")->isEnabled());
  }

  // A command to an answering hub goes ahead of a refresh that waits on a silent hub.
  void aCommandGoesAheadOfARefreshWaitingOnASilentHub() {
    ConsoleFixture console(hubsAt({2, 3}));
    QVERIFY(console.connectHubs());
    analogPoll(console, 1)->click();  // hub 3's inputs, refreshed every tick
    console.chain->setSilent(3, true);
    console.chain->clearWireLog();
    // Once the tick waits on hub 3...
    QTRY_VERIFY_WITH_TIMEOUT(
        traffic(console).contains("GetADC to 3") || traffic(console).contains("KeepAlive to 3"),
        kTimeoutMs);
    console.chain->clearWireLog();
    console.findAll<QPushButton>("Speed_button").at(0)->click();  // "Zero" of hub 2's motor 0
    QTRY_VERIFY_WITH_TIMEOUT(!traffic(console).isEmpty(), kTimeoutMs);
    QCOMPARE(traffic(console).first(), QString("SetMotorConstantPower to 2"));
  }

  // A hub that answers the Discovery and then falls silent is sent no more of its set-up than
  // the request that met the silence: each further one would wait out its answer, and hold
  // CONNECT (its button off) for many seconds. Both hubs are still listed.
  void aHubFallingSilentDuringConnectGetsNoMoreSetUp() {
    ConsoleFixture console(hubsAt({2, 3}));
    QVERIFY(console.connectHubs());
    console.chain->clearWireLog();
    // Slow answers leave the test time to silence hub 2 during its set-up. Hub 3's answers to
    // the keep-alives it is sent meanwhile come late, in the middle of hub 2's exchanges: they
    // are not hub 2's.
    console.chain->setAnswerDelay(2, std::chrono::milliseconds(400));
    console.chain->setAnswerDelay(3, std::chrono::milliseconds(300));
    QSignalSpy connected(&console.app(), &Application::connected);
    console.find<QPushButton>("Connect_button")->click();
    // The console sets hubs up only after the Discovery exchange: hub 2 has answered it.
    QTRY_VERIFY_WITH_TIMEOUT(traffic(console).contains("SetMotorChannelMode to 2"), kTimeoutMs);
    console.chain->setSilent(2, true);
    const auto silencedAt = traffic(console).size();
    QVERIFY(connected.wait(90000));
    QStringList setUp;
    for (const auto& line : traffic(console).mid(silencedAt)) {
      // The stop of the hubs found again (their disables) is not set-up: it tries every hub.
      if (line.endsWith(" to 2") && !line.startsWith("KeepAlive") &&
          !line.startsWith("ReadVersionString") && !line.startsWith("SetMotorChannelEnable") &&
          !line.startsWith("SetServoEnable")) {
        setUp << line;
      }
    }
    setUp.removeDuplicates();
    QVERIFY2(setUp.size() <= 1, qPrintable("set-up sent to the silent hub: " + setUp.join(", ")));
    QCOMPARE(console.app().moduleCount(), 2);
  }

  // CONNECT that finds no hub any more stops the hubs connected before: the window shows the
  // stopped state at once, and the outcome of the retries once they ended.
  void connectThatFindsNoHubShowsTheStoppedState() {
    ConsoleFixture console(hubsAt({2}));
    QVERIFY(console.connectHubs());
    QSignalSpy stopped(&console.app(), &Application::stopped);
    console.chain->setSilent(2, true);
    console.find<QPushButton>("Connect_button")->click();
    QVERIFY(stopped.wait(kTimeoutMs));
    QCOMPARE(console.find<QLabel>("Connected_Label")->text(), QString("Disconnected"));
    QVERIFY(!console.find<QPushButton>("Quit_button")->isEnabled());
    QVERIFY(!console.find<QTabWidget>("Tab_frame")->isTabEnabled(0));
    QVERIFY(console.find<QPushButton>("Connect_button")->isEnabled());
    QVERIFY(console.find<QLabel>("Status_note")->text().contains("not confirmed yet by module 0"));
    QTRY_VERIFY_WITH_TIMEOUT(
        console.find<QLabel>("Status_note")->text().contains("NOT CONFIRMED STOPPED"), 90000);
    console.find<QMessageBox>("Connect_failure")->close();
  }

  // E-STOP while an INIT waits in the queue gives the button its caption back.
  void emergencyStopRestoresAQueuedInit() {
    ConsoleFixture console;
    QVERIFY(console.connectHubs());
    auto inits = console.findAll<QPushButton>("Config_button");
    inits.at(1)->click();  // bus 1 of hub 0: a long probe and initialisation
    inits.at(2)->click();
    QCOMPARE(inits.at(2)->text(), QString("Wait"));
    console.find<QPushButton>("Quit_button")->click();
    QTRY_COMPARE_WITH_TIMEOUT(inits.at(2)->text(), QString("INIT"), kTimeoutMs);
    QCOMPARE(inits.at(1)->text(), QString("INIT"));
    QTest::qWait(500);
    QVERIFY(inits.at(2)->text() == "INIT");
  }

  // A hub that does not take its new address keeps it, and the user is told.
  void setAddressTheHubDidNotTakeIsReported() {
    ConsoleFixture console(hubsAt({2}));
    QVERIFY(console.connectHubs());
    console.chain->setRefused(2, nuv::SetNewModuleAddress::kType, true);
    auto* entry = console.find<QLineEdit>("addr_entry");
    entry->clear();
    QTest::keyClicks(entry, "9");
    console.find<QPushButton>("Set_address_button")->click();
    QTRY_VERIFY_WITH_TIMEOUT(console.find<QMessageBox>("Address_failure") != nullptr, kTimeoutMs);
    QVERIFY(console.find<QMessageBox>("Address_failure")->text().contains("keeps address 2"));
    QCOMPARE(entry->text(), QString("2"));
    console.chain->clearWireLog();
    console.findAll<QSlider>("Speed_slider").at(0)->setValue(8000);
    QTRY_VERIFY_WITH_TIMEOUT(traffic(console).contains("SetMotorConstantPower to 2"), kTimeoutMs);
  }

  // A wheel notch over a slider scrolls; it does not drive the servo.
  void aWheelOverASliderDrivesNothing() {
    ConsoleFixture console(hubsAt({2}));
    QVERIFY(console.connectHubs());
    console.find<QTabWidget>("Tab_frame")->setCurrentIndex(Application::kServoTab);
    auto* slider = console.findAll<QSlider>("Speed_slider_0").at(0);
    console.chain->clearWireLog();
    const QPoint centre = slider->rect().center();
    QWheelEvent wheel(centre, slider->mapToGlobal(centre), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(slider, &wheel);
    QTest::qWait(300);
    QCOMPARE(slider->value(), 1500);
    QVERIFY(!traffic(console).contains("SetServoPulseWidth to 2"));
  }

  // A pin read that comes back after the user made the pin an output is dropped, and a
  // command the hub refused is marked as such.
  void aLatePollAnswerDoesNotUntickAnOutput() {
    ConsoleFixture console(hubsAt({2}));
    // Made an output, the pin drives high; as an input it reads low.
    console.chain->withHub(
        2, [](nuv::sim::SimulatedHub& hub) { hub.state().pins[0].outputLevel = true; });
    QVERIFY(console.connectHubs());
    auto* pin = console.findAll<QFrame>("digital_panel").at(0);
    pin->findChild<QPushButton*>("poll_button")->click();
    console.chain->setAnswerDelay(2, std::chrono::milliseconds(400));
    console.chain->clearWireLog();
    QTRY_VERIFY_WITH_TIMEOUT(traffic(console).contains("GetSingleDIOInput to 2"), kTimeoutMs);
    pin->findChild<QPushButton*>("output_button")->click();  // while the read is on its way
    auto* box = pin->findChild<QCheckBox*>("Checkbutton_1");
    QTRY_VERIFY_WITH_TIMEOUT(box->isChecked(), kTimeoutMs);  // the level the output drives
    QTest::qWait(1200);
    QVERIFY2(box->isChecked(), "the input read as 0 came after OUT and must not untick it");
    console.chain->setAnswerDelay(2, std::chrono::milliseconds(0));

    console.chain->setRefused(2, nuv::SetSingleDIOOutput::kType, true);
    box->click();
    QTRY_VERIFY_WITH_TIMEOUT(pin->toolTip().contains("Not confirmed by the hub"), kTimeoutMs);
    console.chain->setRefused(2, nuv::SetSingleDIOOutput::kType, false);
    box->click();
    QTRY_VERIFY_WITH_TIMEOUT(pin->toolTip().isEmpty(), kTimeoutMs);
  }

  // E-STOP during a refresh leaves the readout of a healthy hub as it was.
  void emergencyStopDuringARefreshKeepsTheLastReading() {
    ConsoleFixture console(hubsAt({2}));
    QVERIFY(console.connectHubs());
    analogPoll(console, 0)->click();
    auto* voltage = console.findAll<QLabel>("voltage_value_1").at(0);
    QTRY_VERIFY_WITH_TIMEOUT(voltage->text().endsWith(" volts"), kTimeoutMs);
    console.chain->setAnswerDelay(2, std::chrono::milliseconds(300));
    console.chain->clearWireLog();
    QTRY_VERIFY_WITH_TIMEOUT(traffic(console).contains("GetADC to 2"), kTimeoutMs);
    console.find<QPushButton>("Quit_button")->click();
    QSignalSpy stopped(&console.app(), &Application::stopped);
    QVERIFY(stopped.wait(kTimeoutMs));
    QTest::qWait(500);
    QVERIFY2(voltage->text().endsWith(" volts"), qPrintable(voltage->text()));
  }

  // A self-test whose options are refused ends at once, and the console stops its hub.
  // With every answer lost, each of those disables waits out its answer: the hub waited
  // on still hears a keep-alive in the meantime, as every other connected hub does.
  void aHubWaitedOnForALostAnswerIsKeptAlive() {
    ConsoleFixture console;
    QVERIFY(console.connectHubs());
    console.chain->setAnswerLoss(1.0);
    console.chain->clearWireLog();
    nuv::selftest::SelfTestOptions refused;
    refused.motorPower = 0;
    QVERIFY(console.app().controller().selfTestRequested(1, refused, {}));  // hub 3
    const auto disablesTo3 = [&] {
      const auto log = console.chain->wireLog();
      return std::count_if(log.begin(), log.end(), [](const auto& record) {
        return record.destination == 3 && record.name == "SetMotorChannelEnable";
      });
    };
    QTRY_VERIFY_WITH_TIMEOUT(disablesTo3() >= 3, kTimeoutMs);
    for (const int address : {2, 3}) {
      std::optional<double> last;
      for (const auto& record : console.chain->wireLog()) {
        if (record.destination != address && record.destination != 255) continue;
        if (last) {
          const double gap = record.t - *last;
          QVERIFY2(gap < std::chrono::duration<double>(nuv::NUVcomm::kAnswerWait).count(),
                   qPrintable(QString("hub %1 heard nothing for %2 s before %3")
                                  .arg(address)
                                  .arg(gap)
                                  .arg(QString::fromStdString(record.name))));
        }
        last = record.t;
      }
    }
  }

  // Four hubs: every tab still fits a 1280x800 screen, E-STOP in sight.
  void fourHubsFitASmallScreen() {
    ConsoleFixture console(hubsAt({2, 3, 4, 5}));
    console.window->resize(1200, 740);
    QVERIFY(console.connectHubs());
    auto* tabs = console.find<QTabWidget>("Tab_frame");
    for (int tab = 0; tab < tabs->count(); ++tab) {
      tabs->setCurrentIndex(tab);
      QApplication::processEvents();
      const QSize needed = console.window->minimumSizeHint();
      QVERIFY2(
          needed.width() <= 1280 && needed.height() <= 760,
          qPrintable(
              QString("tab %1 needs %2x%3").arg(tab).arg(needed.width()).arg(needed.height())));
      QVERIFY(console.window->width() <= 1280);
    }
  }

  // Closing the window during a flash asks first; quitting leaves the flasher to finish.
  // (Last: the program is told to quit at the end.)
  void closingDuringAFlashAsksAndLetsTheFlasherFinish() {
    const StandInFlasher flasher(0, 2);
    FirmwareConsole console({flasher.directory()});
    auto bridge = std::make_shared<RecordingFtdi>(
        std::vector<nuv::FtdiDevice>{nuv::console::test::ft230x("DQ1")});
    console.useBridge(bridge, bridge->pause());
    QVERIFY(console.connectHubs());
    const QTemporaryDir dir;
    QFile image(dir.filePath("hub.bin"));
    QVERIFY(image.open(QIODevice::WriteOnly));
    image.write(QByteArray(4096, 'Z'));
    image.close();
    console.choose(image.fileName());
    console.button("Flash_button").click();
    QTRY_VERIFY_WITH_TIMEOUT(console.statusText().contains("DO NOT REMOVE POWER"), kTimeoutMs);

    int asked = 0;
    console.window->confirmQuitDuringFlash = [&] {
      ++asked;
      return false;
    };
    console.window->close();
    QCOMPARE(asked, 1);
    QVERIFY(console.window->isVisible());

    console.window->confirmQuitDuringFlash = [&] {
      ++asked;
      return true;
    };
    console.window->close();
    QCOMPARE(asked, 2);
    QVERIFY(!console.window->isVisible());
    QVERIFY(console.app().flashing());
    QTRY_VERIFY_WITH_TIMEOUT(flasher.ran(), kTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(!console.app().flashing(), kTimeoutMs);
  }
};

QTEST_MAIN(FaultsTest)
#include "faults_test.moc"
