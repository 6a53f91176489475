// The Settings dock on simulated hubs: values edited in place and confirmed by read-back (a
// refused value and a value the hub acknowledged but kept shown as such), a profile saved
// from one hub and applied to another after its differences were shown, and a malformed
// profile refused before anything was sent.

#include <QAction>
#include <QComboBox>
#include <QDockWidget>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest/QtTest>

#include "console/docks/SettingsDock.h"
#include "protocol/NUVmessages.h"
#include "sim/SimulatedHub.h"
#include "tests/console/ConsoleFixture.h"

using nuv::console::SettingsDock;
using nuv::console::test::ConsoleFixture;

namespace {

constexpr int kTimeoutMs = 8000;

struct Dock {
  explicit Dock(ConsoleFixture& console)
      : dock(static_cast<SettingsDock*>(console.window->findChild<QDockWidget*>("Settings_dock"))),
        table(console.find<QTableWidget>("Settings_table")),
        hub(console.find<QComboBox>("Settings_hub")),
        status(console.find<QLabel>("Settings_status")) {
    console.window->findChild<QAction*>("Settings_dock_action")->trigger();
  }

  int row(const QString& key) const {
    const auto found = table->findItems(key, Qt::MatchExactly);
    return found.isEmpty() ? -1 : found.front()->row();
  }
  QString cell(const QString& key, int column) const {
    const int at = row(key);
    return at < 0 ? QString() : table->item(at, column)->text();
  }
  QString value(const QString& key) const { return cell(key, 1); }
  QString readBack(const QString& key) const { return cell(key, 4); }
  void edit(const QString& key, const QString& typed) { table->item(row(key), 1)->setText(typed); }
  // Chooses hub `index` of the list and reads it, waiting for the values.
  bool read(int index) {
    hub->setCurrentIndex(index);
    dock->findChild<QPushButton*>("Settings_read")->click();
    return QTest::qWaitFor(
        [&] { return !dock->controller().busy() && !value("led.red").isEmpty(); }, kTimeoutMs);
  }

  SettingsDock* dock;
  QTableWidget* table;
  QComboBox* hub;
  QLabel* status;
};

bool noSetReceived(const ConsoleFixture& console) {
  for (const auto& name : console.received()) {
    if (name.rfind("Set", 0) == 0 || name == "PhoneChargeControl" || name == "I2CConfigureChannel")
      return false;
  }
  return true;
}

}  // namespace

class SettingsDockTest : public QObject {
  Q_OBJECT

 private slots:
  void editedValuesAreConfirmedByReadBack() {
    ConsoleFixture console;
    QVERIFY(console.connectHubs());
    Dock dock(console);
    QVERIFY(dock.dock != nullptr && dock.table != nullptr);
    QVERIFY(dock.read(0));
    QCOMPARE(dock.value("servo1.frame_period"), QString("20000"));
    QCOMPARE(dock.cell("servo1.frame_period", 2), QString("µs"));
    QCOMPARE(dock.cell("servo1.frame_period", 3), QString("20000"));

    dock.edit("servo1.frame_period", "15000");
    QTRY_COMPARE_WITH_TIMEOUT(dock.readBack("servo1.frame_period"), QString("confirmed"),
                              kTimeoutMs);
    QCOMPARE(dock.value("servo1.frame_period"), QString("15000"));
    int period = 0;
    console.chain->withHub(
        2, [&](nuv::sim::SimulatedHub& hub) { period = hub.state().servos[1].framePeriodUs; });
    QCOMPARE(period, 15000);

    console.chain->setRefused(2, nuv::SetDIODirection::kType, true);
    dock.edit("dio0.output", "1");
    QTRY_COMPARE_WITH_TIMEOUT(dock.readBack("dio0.output"), QString("refused 1 (NACK)"),
                              kTimeoutMs);
    QCOMPARE(dock.value("dio0.output"), QString("0"));

    console.chain->setKeepsSettings(2, true);
    dock.edit("motor2.velocity_p", "1.25");
    QTRY_COMPARE_WITH_TIMEOUT(dock.readBack("motor2.velocity_p"),
                              QString("not taken: wrote 1.25, hub holds 0"), kTimeoutMs);
    QCOMPARE(dock.value("motor2.velocity_p"), QString("0"));
    QVERIFY2(dock.status->text().contains("did not take 1 of 1"), qPrintable(dock.status->text()));
  }

  void aValueOutOfRangeIsRefusedBeforeItIsSent() {
    ConsoleFixture console;
    QVERIFY(console.connectHubs());
    Dock dock(console);
    QString problem;
    dock.dock->showProblem = [&](const QString& text) { problem = text; };
    QVERIFY(dock.read(0));
    console.chain->clearWireLog();

    dock.edit("motor0.mode", "7");

    QVERIFY2(problem.contains("motor0.mode cannot be 7: 7 is out of range (0 to 3)"),
             qPrintable(problem));
    QCOMPARE(dock.value("motor0.mode"), QString("0"));
    QTest::qWait(300);
    QVERIFY(noSetReceived(console));
  }

  void aSavedProfileIsAppliedToAnotherHubAfterItsDifferencesAreShown() {
    QTemporaryDir folder;
    ConsoleFixture console;
    QVERIFY(console.connectHubs());
    Dock dock(console);
    QVERIFY(dock.read(0));
    dock.edit("motor0.mode", "1");
    QTRY_COMPARE_WITH_TIMEOUT(dock.readBack("motor0.mode"), QString("confirmed"), kTimeoutMs);
    const QString path = folder.filePath("bench.json");
    dock.dock->chooseSaveFile = [&] { return path; };
    dock.dock->findChild<QPushButton*>("Save_profile_button")->click();
    QVERIFY(QFile::exists(path));

    QVERIFY(dock.read(1));
    std::vector<std::string> shown;
    dock.dock->chooseLoadFile = [&] { return path; };
    dock.dock->confirmApply = [&](const std::vector<nuv::SettingDifference>& differences) {
      for (const auto& difference : differences) {
        shown.push_back(difference.key->key + " " + std::to_string(difference.hub.value_or(-1)) +
                        " -> " + std::to_string(difference.profile));
      }
      return true;
    };
    dock.dock->findChild<QPushButton*>("Load_apply_button")->click();

    QCOMPARE(shown, std::vector<std::string>{"motor0.mode 0 -> 1"});
    QTRY_COMPARE_WITH_TIMEOUT(dock.readBack("motor0.mode"), QString("confirmed"), kTimeoutMs);
    int mode = -1;
    console.chain->withHub(3,
                           [&](nuv::sim::SimulatedHub& hub) { mode = hub.state().motors[0].mode; });
    QCOMPARE(mode, 1);
  }

  // What was read before a new CONNECT may no longer hold: it is not shown as if it did.
  void valuesReadBeforeAReconnectAreDropped() {
    ConsoleFixture console;
    QVERIFY(console.connectHubs());
    Dock dock(console);
    QVERIFY(dock.read(0));
    QVERIFY(console.connectHubs());
    QTRY_VERIFY_WITH_TIMEOUT(dock.value("led.red").isEmpty(), kTimeoutMs);
    QVERIFY2(dock.status->text().contains("read its settings"), qPrintable(dock.status->text()));
    QVERIFY(dock.read(1));
    QCOMPARE(dock.value("servo0.frame_period"), QString("20000"));
  }

  void aMalformedProfileIsRefusedWithLineAndKeyAndNothingIsSent() {
    QTemporaryDir folder;
    ConsoleFixture console;
    QVERIFY(console.connectHubs());
    Dock dock(console);
    QVERIFY(dock.read(0));
    const QString path = folder.filePath("bad.json");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(
        "{\"format\": \"nuv-hub-settings\", \"version\": 1,\n\"settings\": {\"led.red\": 300}}");
    file.close();
    QString problem;
    bool asked = false;
    dock.dock->showProblem = [&](const QString& text) { problem = text; };
    dock.dock->chooseLoadFile = [&] { return path; };
    dock.dock->confirmApply = [&](const auto&) { return asked = true; };
    console.chain->clearWireLog();

    dock.dock->findChild<QPushButton*>("Load_apply_button")->click();

    QVERIFY2(problem.contains(path + ":2: led.red: 300 is out of range"), qPrintable(problem));
    QVERIFY(problem.contains("nothing was sent"));
    QVERIFY(!asked);
    QTest::qWait(300);
    QVERIFY(noSetReceived(console));
  }
};

QTEST_MAIN(SettingsDockTest)
#include "settings_dock_test.moc"
