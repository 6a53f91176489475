// What the console offers beyond the tabs, on simulated hubs: the plots of what the refresh
// reads, a recording of every value, the traffic list, the link health in the status bar
// and the hub self-test with its report.

#include <QAction>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QDockWidget>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QValueAxis>
#include <QtTest>
#include <algorithm>

#include "console/docks/TrafficDock.h"
#include "console/selftest/SelfTestDialog.h"
#include "history/HistoryStore.h"
#include "sim/SimulatedHub.h"
#include "tests/console/ConsoleFixture.h"

using nuv::console::Application;
using nuv::console::SelfTestDialog;
using nuv::console::TrafficDock;
using nuv::console::test::ConsoleFixture;

namespace {

constexpr int kTimeoutMs = 8000;

void trigger(ConsoleFixture& console, const QString& action) {
  auto* found = console.window->findChild<QAction*>(action);
  QVERIFY2(found != nullptr, qPrintable(action));
  found->trigger();
}

// Drives motor 0 of hub 2: its refresh reads the current and the encoder every tick.
void driveFirstMotor(ConsoleFixture& console) {
  console.findAll<QSlider>("Speed_slider").at(0)->setValue(8000);
}

// The points of the plotted series `name`; -1 when it is not plotted.
int pointsPlotted(ConsoleFixture& console, const QString& name) {
  for (auto* view : console.window->findChildren<QChartView*>()) {
    for (auto* series : view->chart()->series()) {
      if (series->name() == name)
        return static_cast<int>(static_cast<QLineSeries*>(series)->count());
    }
  }
  return -1;
}

QStringList fileLines(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
  return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

bool motorRunning(ConsoleFixture& console, int address, int motor) {
  bool enabled = false;
  console.chain->withHub(
      address, [&](nuv::sim::SimulatedHub& hub) { enabled = hub.state().motors[motor].enabled; });
  return enabled;
}

// Writes `json` to a limits file in `folder` and has the self-test dialog take it, as
// "Limits…" does; false when the file cannot be written.
bool chooseLimits(SelfTestDialog& dialog, const QTemporaryDir& folder, const char* json) {
  const QString path = folder.filePath("limits.json");
  QFile limits(path);
  if (!limits.open(QIODevice::WriteOnly) || limits.write(json) < 0) return false;
  limits.close();
  dialog.limitsPath = [path] { return path; };
  dialog.findChild<QPushButton*>("SelfTest_limits_button")->click();
  return true;
}

// Writes `text` to `path`; false when it cannot.
bool writeText(const QString& path, const QByteArray& text) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

// A profile of one value: the red of the LED at 30 (the hub starts at 0).
constexpr const char* kRedProfile =
    "{\n  \"format\": \"nuv-hub-settings\",\n  \"version\": 1,\n  \"settings\": {\n"
    "    \"led.red\": 30\n  }\n}\n";

// An environment variable set for one test and put back after it.
class SetVariable {
 public:
  SetVariable(const char* name, const QByteArray& value)
      : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
    qputenv(name, value);
  }
  ~SetVariable() {
    if (had_) {
      qputenv(name_, old_);
    } else {
      qunsetenv(name_);
    }
  }
  SetVariable(const SetVariable&) = delete;
  SetVariable& operator=(const SetVariable&) = delete;

 private:
  const char* name_;
  bool had_;
  QByteArray old_;
};

// The run the dialog kept in the history database `url`, once it says so; none when it
// did not.
std::optional<nuv::history::RunRecord> keptRun(SelfTestDialog& dialog, const std::string& url) {
  auto* note = dialog.findChild<QLabel*>("SelfTest_history");
  if (!QTest::qWaitFor([&] { return note->text().startsWith("Kept in the history"); }, 30000)) {
    qWarning() << "history note:" << note->text();
    return std::nullopt;
  }
  nuv::history::HistoryStore store(url);
  const auto runs = store.list({});
  if (runs.size() != 1) return std::nullopt;
  return store.load(runs.front().id);
}

}  // namespace

class ViewsTest : public QObject {
  Q_OBJECT

 private slots:
  // The documents folder the console suggests stays out of the user's own.
  // What the console remembers (the settings profile above all) is this run's own: other
  // test runs on the machine remember theirs.
  void initTestCase() {
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(settingsFolder.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsFolder.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsFolder.path());
  }

  void plotsDrawWhatTheRefreshReadsAndPause() {
    ConsoleFixture console;
    QVERIFY(console.connectHubs());
    trigger(console, "Plots_dock_action");
    driveFirstMotor(console);
    const QString current = "hub 2 motor 0 current";
    QTRY_VERIFY_WITH_TIMEOUT(pointsPlotted(console, current) >= 2, kTimeoutMs);
    QVERIFY(pointsPlotted(console, "hub 2 motor 0 encoder") >= 1);
    QCOMPARE(pointsPlotted(console, "hub 2 hub keep-alive"), -1);  // not a readout

    console.window->findChild<QPushButton*>("Pause_button")->click();
    const int paused = pointsPlotted(console, current);
    QTest::qWait(1500);
    QCOMPARE(pointsPlotted(console, current), paused);
    console.window->findChild<QPushButton*>("Pause_button")->click();
    QTRY_VERIFY_WITH_TIMEOUT(pointsPlotted(console, current) > paused + 1, kTimeoutMs);
  }

  // A motor's current that wavers by a few mA is drawn near flat, not across the chart.
  void plotsKeepAMinimumSpanPerUnit() {
    ConsoleFixture console;
    QVERIFY(console.connectHubs());
    trigger(console, "Plots_dock_action");
    driveFirstMotor(console);
    QTRY_VERIFY_WITH_TIMEOUT(pointsPlotted(console, "hub 2 motor 0 current") >= 4, kTimeoutMs);
    auto* chart = console.window->findChild<QChartView*>("Plot_mA")->chart();
    auto* axis = static_cast<QValueAxis*>(chart->axes(Qt::Vertical).at(0));
    const auto points = static_cast<QLineSeries*>(chart->series().at(0))->points();
    double low = points.front().y();
    double high = low;
    for (const QPointF& point : points) {
      low = std::min(low, point.y());
      high = std::max(high, point.y());
    }
    QVERIFY2(high - low < 20, "the simulated current is not steady");
    QVERIFY2(axis->max() - axis->min() >= 100,
             qPrintable(QString("the axis spans %1 to %2 mA").arg(axis->min()).arg(axis->max())));
    QVERIFY(axis->min() <= low && high <= axis->max());
  }

  // Every value read goes to the file, one row each; E-STOP closes it, whole.
  void recordWritesEveryValueReadUntilEmergencyStop() {
    QTemporaryDir folder;
    const QString path = folder.filePath("readings.csv");
    ConsoleFixture console;
    // A file choice cancelled records nothing.
    console.window->recordingPath = [] { return QString(); };
    trigger(console, "Record_action");
    QVERIFY(!console.window->findChild<QAction*>("Record_action")->isChecked());
    QVERIFY(!console.app().readings().recording());
    auto* mark = console.find<QLabel>("Recording_mark");
    QVERIFY(mark != nullptr && !mark->isVisible());

    console.window->recordingPath = [&] { return path; };
    QVERIFY(console.connectHubs());
    trigger(console, "Record_action");
    // A lasting mark while it records, naming the file.
    QVERIFY(mark->isVisible());
    QVERIFY(mark->text().contains("REC"));
    QVERIFY2(mark->toolTip().contains(path), qPrintable(mark->toolTip()));
    driveFirstMotor(console);
    QTRY_VERIFY_WITH_TIMEOUT(fileLines(path).filter(",motor 0,current,").size() >= 2, kTimeoutMs);

    QSignalSpy stopped(&console.app(), &Application::stopped);
    console.find<QPushButton>("Quit_button")->click();
    QVERIFY(stopped.wait(kTimeoutMs));
    QVERIFY(!console.window->findChild<QAction*>("Record_action")->isChecked());
    QVERIFY(!mark->isVisible());
    const QStringList lines = fileLines(path);
    QCOMPARE(lines.first(), QString("time,hub,channel,quantity,value,unit"));
    const QRegularExpression row(
        R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[^,]*,(2|3),[^,]+,[^,]+,-?[\d.]+,[^,]*$)");
    for (const QString& line : lines.mid(1)) QVERIFY2(row.match(line).hasMatch(), qPrintable(line));
    QVERIFY(lines.filter(",2,hub,keep-alive,1,").size() >= 2);
    QVERIFY(lines.filter(",3,hub,motor alerts,").size() >= 2);
    QVERIFY(lines.filter(",motor 0,encoder,").size() >= 2);
    const auto after = lines.size();
    QTest::qWait(1200);
    QCOMPARE(fileLines(path).size(), after);  // closed: nothing more was written
  }

  // A recording that cannot write (a full disk) stops, visibly, and says why.
  void recordingToAFullDiskStopsAndSaysWhy() {
    ConsoleFixture console;
    console.window->recordingPath = [] { return QString("/dev/full"); };
    QVERIFY(console.connectHubs());
    trigger(console, "Record_action");
    driveFirstMotor(console);
    QTRY_VERIFY_WITH_TIMEOUT(console.find<QMessageBox>("Record_failure") != nullptr, kTimeoutMs);
    QVERIFY(console.find<QMessageBox>("Record_failure")
                ->text()
                .contains("cannot write /dev/full: No space left on device"));
    QVERIFY(!console.window->findChild<QAction*>("Record_action")->isChecked());
    QVERIFY(!console.app().readings().recording());
    QVERIFY(!console.find<QLabel>("Recording_mark")->isVisible());
  }

  void trafficListsFiltersAndSavesTheExchanges() {
    QTemporaryDir folder;
    ConsoleFixture console;
    QVERIFY(console.connectHubs());
    trigger(console, "Traffic_dock_action");
    // TrafficDock has no meta-object of its own: found as the dock it is.
    auto* dock = static_cast<TrafficDock*>(console.window->findChild<QDockWidget*>("Traffic_dock"));
    QVERIFY(dock != nullptr);
    console.window->findChild<QLineEdit*>("Hub_filter")->setText("3");
    console.window->findChild<QLineEdit*>("Message_filter")->setText("KeepAlive");
    auto* table = console.window->findChild<QTableView*>("Traffic_table");
    QTRY_VERIFY_WITH_TIMEOUT(table->model()->rowCount() >= 2, kTimeoutMs);
    QVERIFY(dock->model().rowCount() > table->model()->rowCount());
    const QString path = folder.filePath("traffic.jsonl");
    QVERIFY(dock->save(path));
    QString why;
    QVERIFY2(!dock->save("/dev/full", &why), "a full disk took nothing");
    QVERIFY2(why.contains("No space left on device"), qPrintable(why));
    const QStringList lines = fileLines(path);
    QVERIFY(!lines.isEmpty());
    for (const QString& line : lines) {
      const QJsonObject packet = QJsonDocument::fromJson(line.toUtf8()).object();
      QVERIFY2(packet.value("name").toString() == "KeepAlive" ||
                   packet.value("name").toString() == "ACK",
               qPrintable(line));
      QVERIFY2(line.contains("\"destination\":3") || line.contains("\"source\":3"),
               qPrintable(line));
    }
  }

  // The engine's diagnostics (here a hub's bad checksums) reach the Log dock.
  void logShowsTheExchangeEnginesDiagnostics() {
    ConsoleFixture console;
    QVERIFY(console.connectHubs());
    trigger(console, "Log_dock_action");
    auto* log = console.window->findChild<QPlainTextEdit*>("Log_text");
    QVERIFY(log != nullptr);
    console.chain->setCorruptChecksums(3, true);
    QTRY_VERIFY_WITH_TIMEOUT(log->toPlainText().contains("Invalid ChkSum"), kTimeoutMs);
  }

  void linkHealthShowsEachHubInTheStatusBar() {
    ConsoleFixture console;
    QVERIFY(console.connectHubs());
    auto* health = console.window->findChild<QWidget*>("Link_health");
    QTRY_VERIFY_WITH_TIMEOUT(health->toolTip().contains("Module 1 (address 3): answering"),
                             kTimeoutMs);
    console.chain->setSilent(3, true);
    QTRY_VERIFY_WITH_TIMEOUT(health->toolTip().contains("Module 1 (address 3): NOT ANSWERING"),
                             20000);
    QVERIFY(health->toolTip().contains("Module 0 (address 2): answering"));
    auto* silent = health->findChild<QLabel*>("Hub_health_1");
    QVERIFY(silent->text().contains("hub&nbsp;3") && silent->text().contains("no answer"));
    QVERIFY(silent->toolTip().startsWith("Module 1 (address 3): NOT ANSWERING"));
  }

  // The question before the motors turn warns of the servos too: every run moves them.
  void selfTestAsksBeforeMotorsAndServosMove() {
    ConsoleFixture console;
    QVERIFY(console.connectHubs());
    SelfTestDialog& dialog = console.window->selfTestDialog();
    QString question;
    dialog.confirmMotors = [&](const QString& asked) {
      question = asked;
      return false;
    };
    dialog.findChild<QCheckBox*>("SelfTest_motors")->setChecked(true);
    dialog.findChild<QPushButton*>("SelfTest_start")->click();
    QVERIFY2(question.contains("motor") && question.contains("servos"), qPrintable(question));
    QVERIFY(!console.app().controller().selfTesting());
  }

  void selfTestPassesAHealthyHubAndSavesItsReport() {
    QTemporaryDir folder;
    ConsoleFixture console;
    QVERIFY(console.connectHubs());
    trigger(console, "SelfTest_action");
    SelfTestDialog& dialog = console.window->selfTestDialog();
    QVERIFY(dialog.isVisible());
    dialog.findChild<QPushButton*>("SelfTest_start")->click();
    QTRY_VERIFY_WITH_TIMEOUT(dialog.report().has_value(), 30000);
    QCOMPARE(nuv::selftest::outcomeText(dialog.report()->outcome()), "PASS");
    QCOMPARE(dialog.findChild<QTableWidget*>("SelfTest_checks")->rowCount(),
             static_cast<int>(dialog.report()->checks.size()));
    QVERIFY(console.find<QPushButton>("Connect_button")->isEnabled());

    dialog.reportPath = [&](const QString&) { return folder.filePath("hub2"); };
    dialog.findChild<QPushButton*>("SelfTest_save")->click();
    QVERIFY(fileLines(folder.filePath("hub2.html")).join('\n').contains("PASS"));
    // Where the report went, in a line of its own that no other part of the dialog covers.
    auto* saved = dialog.findChild<QLabel*>("SelfTest_saved");
    QVERIFY(saved != nullptr && saved->text().startsWith("Saved " + folder.filePath("hub2.html")));
    for (const char* other : {"SelfTest_checks", "SelfTest_verdict", "SelfTest_history"}) {
      QTRY_VERIFY2(!saved->geometry().intersects(dialog.findChild<QWidget*>(other)->geometry()),
                   other);
    }
    const auto json =
        QJsonDocument::fromJson(fileLines(folder.filePath("hub2.json")).join('\n').toUtf8());
    QCOMPARE(json.object().value("schema").toString(), QString("nuv-selftest/2"));
    QCOMPARE(json.object().value("hub").toInt(), 2);
  }

  // Limits from a file replace the built-in ones by name: a battery floor above what the
  // hub reads fails that check alone.
  void selfTestTakesLimitsFromAFile() {
    QTemporaryDir folder;
    ConsoleFixture console;
    QVERIFY(console.connectHubs());
    SelfTestDialog& dialog = console.window->selfTestDialog();
    QVERIFY(chooseLimits(dialog, folder, R"({"battery": {"min": 20000, "max": 30000}})"));
    dialog.findChild<QPushButton*>("SelfTest_start")->click();
    QTRY_VERIFY_WITH_TIMEOUT(dialog.report().has_value(), 30000);
    QStringList failed;
    for (const auto& check : dialog.report()->checks) {
      if (check.verdict == nuv::selftest::Verdict::Fail)
        failed << QString::fromStdString(check.name);
    }
    QCOMPARE(failed, QStringList{"battery"});
    // The verdict large; a failed check's result stands out from a passed one's.
    QCOMPARE(dialog.findChild<QLabel*>("SelfTest_outcome")->text(), QString("FAIL"));
    auto* checks = dialog.findChild<QTableWidget*>("SelfTest_checks");
    QColor failColour;
    QColor passColour;
    for (int row = 0; row < checks->rowCount(); ++row) {
      auto* result = checks->item(row, 0);
      if (result->text() == "FAIL") failColour = result->foreground().color();
      if (result->text() == "PASS") passColour = result->foreground().color();
    }
    QVERIFY(failColour.isValid() && passColour.isValid() && failColour != passColour);
  }

  // The panels show off only what the self-test switched off: a motor it left alone (no
  // motor checks) keeps its panel, and turns on.
  void aSelfTestLeavesThePanelOfAMotorItDidNotTouch() {
    ConsoleFixture console;
    QVERIFY(console.connectHubs());
    auto* slider = console.findAll<QSlider>("Speed_slider").at(1);  // motor 1 of hub 2
    slider->setValue(16000);
    QTRY_VERIFY_WITH_TIMEOUT(motorRunning(console, 2, 1), kTimeoutMs);
    SelfTestDialog& dialog = console.window->selfTestDialog();
    // Ticked, a power of 0, unticked: the power box then means nothing.
    dialog.findChild<QCheckBox*>("SelfTest_motors")->setChecked(true);
    dialog.findChild<QSpinBox*>("SelfTest_power")->setValue(0);
    dialog.findChild<QCheckBox*>("SelfTest_motors")->setChecked(false);
    dialog.findChild<QPushButton*>("SelfTest_start")->click();
    QTRY_VERIFY_WITH_TIMEOUT(dialog.report().has_value(), 30000);
    QVERIFY(motorRunning(console, 2, 1));
    QCOMPARE(slider->value(), 16000);
    QVERIFY(console.find<QPushButton>("Connect_button")->isEnabled());
  }

  // A limits file the self-test cannot use is refused with a message; the console goes on.
  void aLimitsFileWithANumberOutOfRangeIsRefused() {
    QTemporaryDir folder;
    ConsoleFixture console;
    QVERIFY(console.connectHubs());
    SelfTestDialog& dialog = console.window->selfTestDialog();
    QVERIFY(chooseLimits(dialog, folder, R"({"battery": {"min": 1e400}})"));
    QTRY_VERIFY_WITH_TIMEOUT(dialog.findChild<QMessageBox*>("SelfTest_limits_failure") != nullptr,
                             kTimeoutMs);
    QCOMPARE(dialog.findChild<QLabel*>("SelfTest_limits")->text(), QString("the built-in limits"));
    dialog.findChild<QPushButton*>("SelfTest_start")->click();
    QTRY_VERIFY_WITH_TIMEOUT(dialog.report().has_value(), 30000);
    QCOMPARE(nuv::selftest::outcomeText(dialog.report()->outcome()), "PASS");
  }

  // A settings profile adds the check "settings match PROFILE", each value the hub holds
  // otherwise a failed measurement, kept in the history with the run; the profile is
  // offered again by the next dialog until "No profile".
  void selfTestChecksTheSettingsOfAProfileAndRemembersIt() {
    QTemporaryDir folder;
    const QString profile = folder.filePath("bench.json");
    QVERIFY(writeText(profile, kRedProfile));
    const std::string url = folder.filePath("history.sqlite").toStdString();
    const SetVariable database("NUV_HISTORY_DB", QByteArray::fromStdString(url));
    ConsoleFixture console;
    QVERIFY(console.connectHubs());
    SelfTestDialog& dialog = console.window->selfTestDialog();
    QCOMPARE(dialog.findChild<QLabel*>("SelfTest_profile")->text(),
             QString("none: the settings are not checked"));
    dialog.profilePath = [&](const QString&) { return profile; };
    dialog.findChild<QPushButton*>("SelfTest_profile_button")->click();
    QCOMPARE(dialog.findChild<QLabel*>("SelfTest_profile")->text(), profile);
    dialog.findChild<QPushButton*>("SelfTest_start")->click();
    QTRY_VERIFY_WITH_TIMEOUT(dialog.report().has_value(), 30000);

    const auto& checks = dialog.report()->checks;
    QVERIFY(checks.size() > 2);
    QCOMPARE(QString::fromStdString(checks[2].name), QString("settings match bench.json"));
    QCOMPARE(checks[2].verdict, nuv::selftest::Verdict::Fail);
    QCOMPARE(QString::fromStdString(checks[2].measured), QString("1 of 1 differ"));
    QVERIFY2(checks[2].detail.find("led.red 0, profile 30") != std::string::npos,
             checks[2].detail.c_str());
    QCOMPARE(dialog.findChild<QLabel*>("SelfTest_outcome")->text(), QString("FAIL"));
    const auto run = keptRun(dialog, url);
    QVERIFY(run.has_value());
    QVERIFY(run->checks.size() > 2);
    QCOMPARE(QString::fromStdString(run->checks[2].name), QString("settings match bench.json"));
    QCOMPARE(QString::fromStdString(run->checks[2].verdict), QString("FAIL"));
    QCOMPARE(run->checks[2].measurements.size(), std::size_t{1});
    QCOMPARE(QString::fromStdString(run->checks[2].measurements[0].quantity), QString("led.red"));

    SelfTestDialog next(console.app().controller(), nullptr);
    QCOMPARE(next.findChild<QLabel*>("SelfTest_profile")->text(), profile);
    next.findChild<QPushButton*>("SelfTest_profile_clear")->click();
    SelfTestDialog after(console.app().controller(), nullptr);
    QCOMPARE(after.findChild<QLabel*>("SelfTest_profile")->text(),
             QString("none: the settings are not checked"));
  }

  // A profile that cannot be used is refused with its line and key: chosen, it is not taken;
  // spoilt after it was chosen, the self-test does not start and nothing goes to the hub.
  void anInvalidSettingsProfileIsRefusedWithItsLineAndKey() {
    QTemporaryDir folder;
    const QString profile = folder.filePath("bench.json");
    const QString spoilt = folder.filePath("spoilt.json");
    QVERIFY(writeText(profile, kRedProfile));
    ConsoleFixture console;
    QVERIFY(console.connectHubs());
    SelfTestDialog& dialog = console.window->selfTestDialog();
    QString chosen = profile;
    dialog.profilePath = [&](const QString&) { return chosen; };
    dialog.findChild<QPushButton*>("SelfTest_profile_button")->click();
    const auto failure = [&] {
      QMessageBox* box = nullptr;
      (void)QTest::qWaitFor(
          [&] { return (box = dialog.findChild<QMessageBox*>("SelfTest_profile_failure")); },
          kTimeoutMs);
      const QString text = box ? box->text() : QString();
      delete box;
      return text;
    };
    struct Case {
      const char* settings;
      const char* problem;
    };
    const Case cases[] = {
        {"\"motor7.mode\": 1", ":5: motor7.mode: unknown setting"},
        {"\"led.red\": \"red\"", ":5: led.red: "},
        {"\"motor0.mode\": 9", ":5: motor0.mode: 9 is out of range"},
        {"\"led.red\": 30,", ": not valid JSON"},
    };
    for (const auto& c : cases) {
      const QByteArray text = QByteArray(
                                  "{\n  \"format\": \"nuv-hub-settings\",\n  \"version\": 1,\n"
                                  "  \"settings\": {\n    ") +
                              c.settings + "\n  }\n}\n";
      QVERIFY(writeText(spoilt, text));
      chosen = spoilt;
      dialog.findChild<QPushButton*>("SelfTest_profile_button")->click();
      const QString refused = failure();
      QVERIFY2(refused.contains("spoilt.json") && refused.contains(c.problem), qPrintable(refused));
      QCOMPARE(dialog.findChild<QLabel*>("SelfTest_profile")->text(), profile);

      // The chosen profile spoilt after it was chosen: read again at Start, and refused.
      QVERIFY(writeText(profile, text));
      console.chain->clearWireLog();
      dialog.findChild<QPushButton*>("SelfTest_start")->click();
      const QString notStarted = failure();
      QVERIFY2(notStarted.contains("did not start") && notStarted.contains("bench.json") &&
                   notStarted.contains(c.problem),
               qPrintable(notStarted));
      QVERIFY(!console.app().controller().selfTesting());
      QVERIFY(!dialog.report().has_value());
      QCOMPARE(dialog.findChild<QTableWidget*>("SelfTest_checks")->rowCount(), 0);
      for (const auto& name : console.received()) {
        QVERIFY2(name.rfind("Set", 0) != 0, name.c_str());
      }
      QVERIFY(writeText(profile, kRedProfile));
    }
    dialog.findChild<QPushButton*>("SelfTest_profile_clear")->click();
  }

  // The report saved, and the run kept, name the station, the operator and the serial number
  // of the bridge the hubs were found behind.
  void theSelfTestReportNamesStationOperatorAndBridge() {
    QTemporaryDir folder;
    const std::string url = folder.filePath("history.sqlite").toStdString();
    const SetVariable database("NUV_HISTORY_DB", QByteArray::fromStdString(url));
    const SetVariable station("NUV_STATION", "bench-5");
    const SetVariable user("NUV_OPERATOR", "ana");
    auto pty = std::make_shared<std::string>();
    ConsoleFixture console(ConsoleFixture::defaultHubs(), [pty] {
      return std::vector<nuv::comPort>{{"A100", "/dev/ttyS9"}, {"DQ4711", *pty}};
    });
    *pty = console.chain->ptyPath();
    QVERIFY(console.connectHubs());
    SelfTestDialog& dialog = console.window->selfTestDialog();
    dialog.findChild<QPushButton*>("SelfTest_start")->click();
    QTRY_VERIFY_WITH_TIMEOUT(dialog.report().has_value(), 30000);
    dialog.reportPath = [&](const QString&) { return folder.filePath("hub2.html"); };
    dialog.findChild<QPushButton*>("SelfTest_save")->click();
    const QString page = fileLines(folder.filePath("hub2.html")).join('\n');
    for (const char* row :
         {"<tr><th>Station</th><td>bench-5</td></tr>", "<tr><th>Operator</th><td>ana</td></tr>",
          "<tr><th>Bridge serial number</th><td>DQ4711</td></tr>"}) {
      QVERIFY2(page.contains(row), row);
    }
    const auto json =
        QJsonDocument::fromJson(fileLines(folder.filePath("hub2.json")).join('\n').toUtf8());
    QCOMPARE(json.object().value("bridgeSerial").toString(), QString("DQ4711"));
    const auto run = keptRun(dialog, url);
    QVERIFY(run.has_value());
    QCOMPARE(QString::fromStdString(run->station), QString("bench-5"));
    QCOMPARE(QString::fromStdString(run->operatorName), QString("ana"));
    QCOMPARE(QString::fromStdString(run->bridgeSerial), QString("DQ4711"));
  }

  // E-STOP in the middle of the motor checks ends the test, stops the motor and says so.
  void emergencyStopEndsARunningSelfTest() {
    ConsoleFixture console;
    QVERIFY(console.connectHubs());
    trigger(console, "SelfTest_action");
    SelfTestDialog& dialog = console.window->selfTestDialog();
    QString asked;
    dialog.confirmMotors = [&](const QString& question) {
      asked = question;
      return true;
    };
    dialog.findChild<QCheckBox*>("SelfTest_motors")->setChecked(true);
    dialog.findChild<QPushButton*>("SelfTest_start")->click();
    QVERIFY(asked.contains("power 8000"));
    QTRY_VERIFY_WITH_TIMEOUT(motorRunning(console, 2, 0), 30000);
    console.find<QPushButton>("Quit_button")->click();
    QTRY_VERIFY_WITH_TIMEOUT(dialog.report().has_value(), kTimeoutMs);
    QVERIFY(dialog.report()->stoppedByEmergencyStop);
    QVERIFY(!motorRunning(console, 2, 0));
    QVERIFY(dialog.findChild<QLabel*>("SelfTest_verdict")->text().contains("Stopped by E-STOP"));
    QTRY_VERIFY_WITH_TIMEOUT(console.find<QPushButton>("Connect_button")->isEnabled(), kTimeoutMs);
  }

 private:
  QTemporaryDir settingsFolder;
};

QTEST_MAIN(ViewsTest)
#include "views_test.moc"
