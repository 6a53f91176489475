// The console's self-tests kept in the history, and "History…" showing them: the list, its
// filters, a run's report and a measurement's trend for a hub; a history server that never
// answers holds up nothing.

#include <QAction>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QSlider>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "console/history/HistoryDialog.h"
#include "console/history/HistoryQueries.h"
#include "console/history/HistorySettings.h"
#include "console/selftest/SelfTestDialog.h"
#include "history/HistoryStore.h"
#include "sim/SimulatedHub.h"
#include "tests/console/ConsoleFixture.h"
#include "tests/support/SilentServer.h"

using nuv::console::HistoryDialog;
using nuv::console::HistoryQueries;
using nuv::console::SelfTestDialog;
using nuv::console::setHistoryDatabase;
using nuv::console::test::ConsoleFixture;
using nuv::test::SilentServer;

namespace {

constexpr int kTimeoutMs = 8000;

bool motorRunning(ConsoleFixture& console, int address, int motor) {
  bool enabled = false;
  console.chain->withHub(
      address, [&](nuv::sim::SimulatedHub& hub) { enabled = hub.state().motors[motor].enabled; });
  return enabled;
}

}  // namespace

class HistoryTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

  void selfTestsAreKeptAndShownWithTheirTrend() {
    QTemporaryDir folder;
    const QString database = folder.filePath("history.sqlite");
    qputenv("NUV_HISTORY_DB", database.toUtf8());
    ConsoleFixture console;
    QVERIFY(console.connectHubs());
    SelfTestDialog& selfTest = console.window->selfTestDialog();
    auto* kept = selfTest.findChild<QLabel*>("SelfTest_history");
    for (int run = 0; run < 2; ++run) {
      selfTest.findChild<QPushButton*>("SelfTest_start")->click();
      QTRY_VERIFY_WITH_TIMEOUT(kept->text().startsWith("Kept in the history: " + database), 30000);
      kept->clear();
    }
    QCOMPARE(nuv::history::HistoryStore(database.toStdString()).runCount(), 2);

    console.window->findChild<QAction*>("History_action")->trigger();
    HistoryDialog& history = console.window->historyDialog();
    QVERIFY(history.isVisible());
    auto* runs = history.findChild<QTableWidget*>("History_runs");
    QTRY_COMPARE_WITH_TIMEOUT(runs->rowCount(), 2, kTimeoutMs);
    QCOMPARE(runs->item(0, 2)->text(), QString("PASS"));
    QCOMPARE(runs->item(0, 1)->text(), QString("2"));

    auto* measurement = history.findChild<QComboBox*>("History_measurement");
    QTRY_VERIFY_WITH_TIMEOUT(measurement->findText("battery") >= 0, kTimeoutMs);
    measurement->setCurrentIndex(measurement->findText("battery"));
    auto* trend = history.findChild<QChartView*>("History_trend");
    // The values, the low and the high limit.
    QTRY_COMPARE_WITH_TIMEOUT(trend->chart()->series().size(), 3, kTimeoutMs);
    const auto series = trend->chart()->series();
    QCOMPARE(static_cast<QLineSeries*>(series[0])->count(), 2);
    QCOMPARE(static_cast<QLineSeries*>(series[1])->at(0).y(), 11000.0);

    QString page;
    history.showReport = [&](const QString& html) { page = html; };
    auto* open = history.findChild<QPushButton*>("History_open");
    QTRY_VERIFY_WITH_TIMEOUT(open->isEnabled(), kTimeoutMs);
    open->click();
    QTRY_VERIFY_WITH_TIMEOUT(page.contains("<h1>Self-test of hub 2</h1>"), kTimeoutMs);

    history.findChild<QComboBox*>("History_verdict")->setCurrentText("FAIL");
    QTRY_COMPARE_WITH_TIMEOUT(runs->rowCount(), 0, kTimeoutMs);
    qunsetenv("NUV_HISTORY_DB");
  }

  // One run: "1 run", its point drawn, readable measurement names; each report opened is a
  // file of its own, and without a browser the status says where it is; Close closes.
  void aSingleRunIsShownPlottedAndItsReportFound() {
    QTemporaryDir folder;
    const QString database = folder.filePath("history.sqlite");
    qputenv("NUV_HISTORY_DB", database.toUtf8());
    const auto restore = qScopeGuard([] { qunsetenv("NUV_HISTORY_DB"); });
    ConsoleFixture console;
    QVERIFY(console.connectHubs());
    SelfTestDialog& selfTest = console.window->selfTestDialog();
    selfTest.findChild<QPushButton*>("SelfTest_start")->click();
    QTRY_VERIFY_WITH_TIMEOUT(
        selfTest.findChild<QLabel*>("SelfTest_history")->text().startsWith("Kept"), 30000);

    console.window->findChild<QAction*>("History_action")->trigger();
    HistoryDialog& history = console.window->historyDialog();
    auto* status = history.findChild<QLabel*>("History_status");
    QTRY_VERIFY_WITH_TIMEOUT(status->text().startsWith("1 run in "), kTimeoutMs);

    auto* measurement = history.findChild<QComboBox*>("History_measurement");
    QTRY_VERIFY_WITH_TIMEOUT(measurement->count() > 0, kTimeoutMs);
    for (int item = 0; item < measurement->count(); ++item) {
      const QString name = measurement->itemText(item);
      QVERIFY2(!name.contains('_') && !name.contains(" · "), qPrintable(name));
    }
    QVERIFY(measurement->findText("motor 0: motor current") < 0);  // no motors in this run
    QVERIFY(measurement->findText("battery") >= 0);
    measurement->setCurrentIndex(measurement->findText("battery"));
    auto* trend = history.findChild<QChartView*>("History_trend");
    QTRY_VERIFY_WITH_TIMEOUT(
        !trend->chart()->series().isEmpty() &&
            static_cast<QLineSeries*>(trend->chart()->series()[0])->count() == 1,
        kTimeoutMs);
    QVERIFY(static_cast<QLineSeries*>(trend->chart()->series()[0])->pointsVisible());

    QStringList opened;
    history.openPage = [&](const QString& path) {
      opened << path;
      return false;  // no browser
    };
    auto* open = history.findChild<QPushButton*>("History_open");
    for (int time = 0; time < 2; ++time) {
      QTRY_VERIFY_WITH_TIMEOUT(open->isEnabled(), kTimeoutMs);
      open->click();
      QTRY_COMPARE_WITH_TIMEOUT(opened.size(), time + 1, kTimeoutMs);
    }
    QVERIFY(opened[0] != opened[1]);
    for (const QString& path : opened) {
      QFile page(path);
      QVERIFY(page.open(QIODevice::ReadOnly));
      QVERIFY(page.readAll().contains("<h1>Self-test of hub 2</h1>"));
    }
    QVERIFY2(status->text().contains(opened[1]), qPrintable(status->text()));

    history.findChild<QPushButton*>("History_close")->click();
    QVERIFY(!history.isVisible());
  }

  // A history server that takes the connection and never answers holds up nothing: the
  // window's events go on, E-STOP stops a running motor, the dialog says it is reading; once
  // the server hangs up, the dialog names it and what failed, its button back.
  void aSilentHistoryServerHoldsUpNothing() {
    SilentServer server;
    qputenv("NUV_HISTORY_DB", server.url().c_str());
    ConsoleFixture console;
    QVERIFY(console.connectHubs());
    console.findAll<QSlider>("Speed_slider").at(0)->setValue(16000);  // motor 0 of hub 2
    QTRY_VERIFY_WITH_TIMEOUT(motorRunning(console, 2, 0), kTimeoutMs);

    int turns = 0;
    QTimer ticker;
    ticker.setInterval(10);
    connect(&ticker, &QTimer::timeout, [&turns] { ++turns; });
    ticker.start();
    console.window->findChild<QAction*>("History_action")->trigger();
    QVERIFY2(!server.hungUp(),
             "the History dialog held the GUI thread until the server hung up by itself");
    HistoryDialog& history = console.window->historyDialog();
    auto* status = history.findChild<QLabel*>("History_status");
    auto* open = history.findChild<QPushButton*>("History_open");
    QVERIFY2(status->text().startsWith("Reading"), qPrintable(status->text()));
    QVERIFY(!open->isEnabled());
    QTRY_VERIFY2_WITH_TIMEOUT(turns >= 5, "no timer fired while the history server was silent",
                              kTimeoutMs);

    console.find<QPushButton>("Quit_button")->click();
    QTRY_VERIFY2_WITH_TIMEOUT(!motorRunning(console, 2, 0),
                              "E-STOP did not stop the motor while the history server was silent",
                              kTimeoutMs);
    QVERIFY2(!server.hungUp(), "the server hung up by itself before the test ended");
    QVERIFY2(status->text().startsWith("Reading"), qPrintable(status->text()));

    server.hangUp();
    QTRY_VERIFY2_WITH_TIMEOUT(status->text().contains("cannot connect to the history database " +
                                                      QString::fromStdString(server.name())),
                              qPrintable(status->text()), kTimeoutMs);
    QVERIFY(open->isEnabled());
    QCOMPARE(history.findChild<QTableWidget*>("History_runs")->rowCount(), 0);
    qunsetenv("NUV_HISTORY_DB");
  }

  // A database chosen while the server is silent is read at once, and the server's late end
  // does not cover it.
  void aDatabaseChosenWhileTheServerIsSilentIsShown() {
    QTemporaryDir folder;
    const QString file = folder.filePath("bench.sqlite");
    nuv::history::RunRecord run;
    run.id = nuv::history::newRunId();
    run.startedAt = "2026-12-14T09:30:00Z";
    run.hubAddress = 2;
    run.verdict = "PASS";
    nuv::history::HistoryStore(file.toStdString()).store(run);
    SilentServer server;
    qputenv("NUV_HISTORY_DB", server.url().c_str());
    // "Use" keeps the file in the console's settings, which the other tests must not see.
    const auto backToTheDefault = qScopeGuard([] { setHistoryDatabase(""); });
    HistoryDialog history(nullptr);
    history.show();
    auto* status = history.findChild<QLabel*>("History_status");
    QVERIFY2(
        status->text().startsWith("Reading the runs in " + QString::fromStdString(server.name())),
        qPrintable(status->text()));

    history.findChild<QLineEdit*>("History_database")->setText(file);
    history.findChild<QPushButton*>("History_use")->click();
    QTRY_COMPARE_WITH_TIMEOUT(status->text(), "1 run in " + file, kTimeoutMs);
    QCOMPARE(history.findChild<QTableWidget*>("History_runs")->item(0, 6)->text(),
             QString::fromStdString(run.id));
    QVERIFY(history.findChild<QPushButton*>("History_open")->isEnabled());
    server.hangUp();
    QTRY_VERIFY2_WITH_TIMEOUT(HistoryQueries::threadsRunning() == 1,
                              "the connection to the silent server did not end", kTimeoutMs);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(status->text(), "1 run in " + file);
    qunsetenv("NUV_HISTORY_DB");
  }

  // The dialog closed for good while the server is silent goes at once; its connection ends
  // on its own once the server hangs up, and answers nobody.
  void aDialogClosedWhileTheServerIsSilentGoesAtOnce() {
    SilentServer server;
    qputenv("NUV_HISTORY_DB", server.url().c_str());
    auto history = std::make_unique<HistoryDialog>(nullptr);
    history->show();
    QVERIFY(history->findChild<QLabel*>("History_status")->text().startsWith("Reading"));
    history.reset();
    QVERIFY2(!server.hungUp(), "closing the dialog waited for the server");
    server.hangUp();
    QTRY_VERIFY2_WITH_TIMEOUT(HistoryQueries::threadsRunning() == 0,
                              "the connection to the silent server did not end", kTimeoutMs);
    QCoreApplication::sendPostedEvents();
    qunsetenv("NUV_HISTORY_DB");
  }

  // A run that could be kept in no history is said so in the dialog, in red, with why.
  void aRunKeptNowhereIsSaidInTheDialog() {
    QTemporaryDir folder;
    const QString junk = folder.filePath("junk.sqlite");
    QFile file(junk);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'x'));
    file.close();
    qputenv("NUV_HISTORY_DB", junk.toUtf8());
    ConsoleFixture console;
    QVERIFY(console.connectHubs());
    SelfTestDialog& selfTest = console.window->selfTestDialog();
    auto* kept = selfTest.findChild<QLabel*>("SelfTest_history");
    selfTest.findChild<QPushButton*>("SelfTest_start")->click();
    QTRY_VERIFY_WITH_TIMEOUT(kept->text().startsWith("The run was not kept in the history: " +
                                                     junk + " is not a test history database"),
                             30000);
    QVERIFY2(kept->styleSheet().contains("#c00"), qPrintable(kept->styleSheet()));
    qunsetenv("NUV_HISTORY_DB");
  }

  // The Database field shows a password of NUV_HISTORY_DB as ***, and uses the real one.
  void theDatabaseFieldShowsNoPassword() {
    const QString url = "postgresql://bench:SECRET@127.0.0.1:1/nuv?connect_timeout=2";
    qputenv("NUV_HISTORY_DB", url.toUtf8());
    HistoryDialog history(nullptr);
    auto* field = history.findChild<QLineEdit*>("History_database");
    QCOMPARE(field->text(), QString("postgresql://bench:***@127.0.0.1:1/nuv?connect_timeout=2"));
    QCOMPARE(nuv::console::historyDatabaseFor(field->text()), url);
    auto* status = history.findChild<QLabel*>("History_status");
    QTRY_VERIFY_WITH_TIMEOUT(status->text().contains("cannot connect"), kTimeoutMs);
    QVERIFY2(!status->text().contains("SECRET"), qPrintable(status->text()));
    history.findChild<QPushButton*>("History_use")->click();
    QCOMPARE(nuv::console::historyDatabase(), url);  // the setting is left to the environment
    QVERIFY(!field->text().contains("SECRET"));
    qunsetenv("NUV_HISTORY_DB");
  }
};

QTEST_MAIN(HistoryTest)
#include "history_test.moc"
