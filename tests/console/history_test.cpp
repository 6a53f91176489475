// The console's self-tests kept in the history, and "History…" showing them: the list, its
// filters, a run's report and a measurement's trend for a hub.

#include <QAction>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include "console/history/HistoryDialog.h"
#include "console/selftest/SelfTestDialog.h"
#include "history/HistoryStore.h"
#include "tests/console/ConsoleFixture.h"

using nuv::console::HistoryDialog;
using nuv::console::SelfTestDialog;
using nuv::console::test::ConsoleFixture;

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
    QCOMPARE(runs->rowCount(), 2);
    QCOMPARE(runs->item(0, 2)->text(), QString("PASS"));
    QCOMPARE(runs->item(0, 1)->text(), QString("2"));

    auto* measurement = history.findChild<QComboBox*>("History_measurement");
    const int battery = measurement->findText("battery · battery");
    QVERIFY(battery >= 0);
    measurement->setCurrentIndex(battery);
    const auto series = history.findChild<QChartView*>("History_trend")->chart()->series();
    QCOMPARE(series.size(), 3);  // the values, the low and the high limit
    QCOMPARE(static_cast<QLineSeries*>(series[0])->count(), 2);
    QCOMPARE(static_cast<QLineSeries*>(series[1])->at(0).y(), 11000.0);

    QString page;
    history.showReport = [&](const QString& html) { page = html; };
    history.findChild<QPushButton*>("History_open")->click();
    QVERIFY(page.contains("<h1>Self-test of hub 2</h1>"));

    history.findChild<QComboBox*>("History_verdict")->setCurrentText("FAIL");
    QCOMPARE(runs->rowCount(), 0);
    qunsetenv("NUV_HISTORY_DB");
  }
};

QTEST_MAIN(HistoryTest)
#include "history_test.moc"
