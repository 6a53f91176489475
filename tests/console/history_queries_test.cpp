// The history database read off the GUI thread: its queries one after the other, a newer one
// superseding the older, another database or a destroyed asker dropping the answers still to
// come, a connection's error failing every query asked of it.

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "console/history/HistoryQueries.h"
#include "tests/support/SilentServer.h"

using nuv::console::HistoryQueries;
using nuv::history::HistoryStore;
using nuv::test::SilentServer;
using Kind = HistoryQueries::Kind;

namespace {

constexpr int kTimeoutMs = 8000;

// Holds the queries that wait at it until the test opens it (or a deadline passes, so that a
// failing test ends).
class Gate {
 public:
  // Waits until the gate opens; false when the deadline passed first.
  bool pass() {
    std::unique_lock lock(mutex_);
    ++waiting_;
    return opened_.wait_for(lock, std::chrono::seconds(30), [this] { return open_; });
  }
  void open() {
    const std::lock_guard lock(mutex_);
    open_ = true;
    opened_.notify_all();
  }
  int waiting() {
    const std::lock_guard lock(mutex_);
    return waiting_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
  int waiting_ = 0;
};

// What the queries of a test answered, in order, and the errors they failed with.
struct Answers {
  QStringList answered;
  QStringList failed;

  // A query that waits at `gate` (when given) and answers `answer`.
  std::function<QString(const HistoryStore&)> query(const QString& answer,
                                                    std::shared_ptr<Gate> gate = nullptr) {
    return [answer, gate](const HistoryStore&) {
      if (gate && !gate->pass()) throw std::runtime_error("the gate never opened");
      return answer;
    };
  }
  void ask(HistoryQueries& queries, Kind kind, const QString& answer,
           std::shared_ptr<Gate> gate = nullptr) {
    queries.ask<QString>(
        kind, query(answer, std::move(gate)), [this](const QString& text) { answered << text; },
        [this](const QString& error) { failed << error; });
  }
};

}  // namespace

class HistoryQueriesTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { database_ = folder_.filePath("history.sqlite").toStdString(); }

  // Every thread ends once its queries have nobody to answer.
  void cleanup() {
    QTRY_VERIFY2_WITH_TIMEOUT(HistoryQueries::threadsRunning() == 0,
                              "a thread of the history queries did not end", kTimeoutMs);
  }

  // The queries of one database run one after the other, in the order asked, each answer
  // on the asker's thread, while that thread goes on with its events.
  void queriesRunOneAfterTheOther() {
    HistoryQueries queries;
    QSignalSpy busy(&queries, &HistoryQueries::busyChanged);
    queries.open(database_);
    auto gate = std::make_shared<Gate>();
    auto overlapped = std::make_shared<std::atomic<bool>>(false);
    auto running = std::make_shared<std::atomic<bool>>(false);
    Answers answers;
    queries.ask<QString>(
        Kind::Runs,
        [gate, running](const HistoryStore&) {
          *running = true;
          const bool passed = gate->pass();
          *running = false;
          return QString(passed ? "runs" : "the gate never opened");
        },
        [&](const QString& text) { answers.answered << text; }, {});
    queries.ask<QString>(
        Kind::Trend,
        [running, overlapped](const HistoryStore&) {
          if (*running) *overlapped = true;
          return QString("trend");
        },
        [&](const QString& text) {
          const bool here = QThread::currentThread() == QCoreApplication::instance()->thread();
          answers.answered << (here ? text : "answered on another thread");
        },
        {});
    QCOMPARE(busy.size(), 1);
    QVERIFY(queries.busy());
    QTRY_COMPARE_WITH_TIMEOUT(gate->waiting(), 1, kTimeoutMs);
    int turns = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, [&turns] { ++turns; });
    ticker.start(5);
    QTRY_VERIFY2_WITH_TIMEOUT(turns >= 3, "no event ran while a query was waiting", kTimeoutMs);
    QVERIFY(answers.answered.isEmpty());

    gate->open();
    QTRY_VERIFY_WITH_TIMEOUT(!queries.busy(), kTimeoutMs);
    QCOMPARE(answers.answered, QStringList({"runs", "trend"}));
    QVERIFY2(!*overlapped, "two queries used the database at once");
    QCOMPARE(busy.size(), 2);
    QCOMPARE(busy.at(1).at(0).toBool(), false);
  }

  // A newer query of a kind supersedes the older: a running one's answer is dropped, a
  // queued one is not run at all; other kinds are answered as asked.
  void aNewerQuerySupersedesTheOlder() {
    HistoryQueries queries;
    queries.open(database_);
    auto gate = std::make_shared<Gate>();
    Answers answers;
    answers.ask(queries, Kind::Runs, "runs 1", gate);
    QTRY_COMPARE_WITH_TIMEOUT(gate->waiting(), 1, kTimeoutMs);
    answers.ask(queries, Kind::Trend, "trend 1", gate);
    answers.ask(queries, Kind::Report, "report");
    answers.ask(queries, Kind::Runs, "runs 2");
    answers.ask(queries, Kind::Trend, "trend 2");
    gate->open();
    QTRY_VERIFY_WITH_TIMEOUT(!queries.busy(), kTimeoutMs);
    QCOMPARE(answers.answered, QStringList({"report", "runs 2", "trend 2"}));
    QCOMPARE(gate->waiting(), 1);  // "trend 1" never ran

    answers.answered.clear();
    answers.ask(queries, Kind::Trend, "trend 3");
    queries.forget(Kind::Trend);
    QVERIFY(!queries.busy());
    answers.ask(queries, Kind::Report, "report 2");
    QTRY_VERIFY_WITH_TIMEOUT(!queries.busy(), kTimeoutMs);
    QCOMPARE(answers.answered, QStringList({"report 2"}));
  }

  // Another database drops every answer still to come from the one before, running or
  // queued; its own queries are answered.
  void anotherDatabaseDropsTheAnswersOfTheOne() {
    HistoryQueries queries;
    queries.open(database_);
    auto gate = std::make_shared<Gate>();
    Answers answers;
    answers.ask(queries, Kind::Runs, "first database", gate);
    answers.ask(queries, Kind::Report, "first database's report");
    QTRY_COMPARE_WITH_TIMEOUT(gate->waiting(), 1, kTimeoutMs);
    queries.open(folder_.filePath("other.sqlite").toStdString());
    QVERIFY(!queries.busy());
    answers.ask(queries, Kind::Runs, "second database");
    QTRY_VERIFY_WITH_TIMEOUT(!queries.busy(), kTimeoutMs);
    gate->open();
    QTRY_COMPARE_WITH_TIMEOUT(HistoryQueries::threadsRunning(), 1, kTimeoutMs);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(answers.answered, QStringList({"second database"}));
    QVERIFY(answers.failed.isEmpty());
  }

  // Destroyed while a query runs, the asker leaves the thread to end it on its own: nothing
  // waits for it and its answer goes nowhere.
  void aDestroyedAskerLeavesTheQueryToEnd() {
    auto queries = std::make_unique<HistoryQueries>();
    queries->open(database_);
    auto gate = std::make_shared<Gate>();
    Answers answers;
    answers.ask(*queries, Kind::Runs, "runs", gate);
    answers.ask(*queries, Kind::Trend, "trend");
    QTRY_COMPARE_WITH_TIMEOUT(gate->waiting(), 1, kTimeoutMs);
    queries.reset();
    QCOMPARE(HistoryQueries::threadsRunning(), 1);
    gate->open();
    QTRY_COMPARE_WITH_TIMEOUT(HistoryQueries::threadsRunning(), 0, kTimeoutMs);
    QCoreApplication::sendPostedEvents();
    QVERIFY(answers.answered.isEmpty());
    QVERIFY(answers.failed.isEmpty());
  }

  // A database that cannot be used fails every query asked of it with its error, naming it;
  // a query that throws fails alone.
  void errorsComeBackAsFailures() {
    const QString foreign = folder_.filePath("foreign.sqlite");
    QFile file(foreign);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("this is not a database, and it stays as it is");
    file.close();
    HistoryQueries queries;
    queries.open(foreign.toStdString());
    Answers answers;
    answers.ask(queries, Kind::Measurements, "names");
    answers.ask(queries, Kind::Runs, "runs");
    QTRY_VERIFY_WITH_TIMEOUT(!queries.busy(), kTimeoutMs);
    QVERIFY(answers.answered.isEmpty());
    QCOMPARE(answers.failed.size(), 2);
    QVERIFY2(answers.failed[0].contains(foreign), qPrintable(answers.failed[0]));
    QCOMPARE(answers.failed[1], answers.failed[0]);

    answers.failed.clear();
    queries.open(database_);
    queries.ask<int>(
        Kind::Report,
        [](const HistoryStore& store) -> int {
          throw std::runtime_error("nothing to read in " + store.database().name());
        },
        [&](int) { answers.answered << "report"; },
        [&](const QString& error) { answers.failed << error; });
    answers.ask(queries, Kind::Runs, "runs");
    QTRY_VERIFY_WITH_TIMEOUT(!queries.busy(), kTimeoutMs);
    QCOMPARE(answers.failed,
             QStringList({"nothing to read in " + QString::fromStdString(database_)}));
    QCOMPARE(answers.answered, QStringList({"runs"}));
  }

  // A server that takes the connection and never answers keeps the queries pending, not the
  // asker's thread; when it hangs up, they fail naming the server.
  void aSilentServerKeepsTheQueriesPending() {
    SilentServer server;
    HistoryQueries queries;
    queries.open(server.url());
    Answers answers;
    answers.ask(queries, Kind::Measurements, "names");
    QTest::qWait(200);  // the connection waits in the server's queue
    QVERIFY(queries.busy());
    QVERIFY(answers.failed.isEmpty());
    server.hangUp();
    QTRY_VERIFY_WITH_TIMEOUT(!queries.busy(), kTimeoutMs);
    QCOMPARE(answers.failed.size(), 1);
    QVERIFY2(answers.failed[0].startsWith("cannot connect to the history database " +
                                          QString::fromStdString(server.name())),
             qPrintable(answers.failed[0]));
  }

 private:
  QTemporaryDir folder_;
  std::string database_;
};

QTEST_GUILESS_MAIN(HistoryQueriesTest)
#include "history_queries_test.moc"
