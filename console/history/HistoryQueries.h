#pragma once

#include <QObject>
#include <QString>
#include <any>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "history/HistoryStore.h"

namespace nuv::console {

// The history database of a window, asked off the GUI thread: a server that is slow or never
// answers holds up no event of the console (E-STOP included).
//
// open() connects on a thread of its own, which alone uses that database (a connection is
// never shared between threads) and answers one query after the other, in the order asked.
// Each answer comes back on the GUI thread, unless a newer query of the same kind was asked
// since: the newer one supersedes it (the older is dropped, or not even run), so a late answer
// never covers a newer one. Destroying this object, or opening another database, leaves the
// thread to end its query on its own and drop the answer; nothing waits for it.
class HistoryQueries : public QObject {
  Q_OBJECT

 public:
  // What a query is for; a newer query of one kind supersedes the older one still pending.
  enum class Kind { Measurements, Runs, Report, Trend };
  // The database's error, naming it (or whatever else the query threw).
  using Failed = std::function<void(const QString& error)>;

  explicit HistoryQueries(QObject* parent = nullptr);
  ~HistoryQueries() override;

  // Connects to the database of `url` (a postgresql:// URL or an SQLite file) on a fresh
  // thread; the queries asked after it wait for the connection. The answers still pending
  // from the database before are dropped. A connection that fails fails every query asked of
  // it, with the connection's error.
  void open(const std::string& url);

  // Runs `query` on the database's thread and calls `answered` with its result, or `failed`
  // with its error (when given), on this object's thread; neither when superseded or dropped.
  // Does nothing before open().
  template <class Result>
  void ask(Kind kind, std::function<Result(const history::HistoryStore&)> query,
           std::function<void(Result)> answered, Failed failed) {
    post(
        kind,
        [query = std::move(query)](const history::HistoryStore& store) {
          return std::any(query(store));
        },
        [answered = std::move(answered)](std::any& result) {
          answered(std::any_cast<Result>(std::move(result)));
        },
        std::move(failed));
  }
  // Drops the answer of the query of `kind` still pending (a query already running ends).
  void forget(Kind kind);

  // Whether an answer is still to come.
  [[nodiscard]] bool busy() const { return !pending_.empty(); }
  // The threads of all HistoryQueries still running, also those left to end a query on
  // their own.
  static int threadsRunning();

 signals:
  void busyChanged(bool busy);

 private:
  // One database and its thread.
  class Connection;
  // What a query gave: its result, or the text of its error.
  struct Outcome {
    std::any result;
    std::optional<QString> error;
  };
  struct Pending {
    quint64 serial = 0;
    std::function<void(std::any&)> answered;
    Failed failed;
  };

  void post(Kind kind, std::function<std::any(const history::HistoryStore&)> query,
            std::function<void(std::any&)> answered, Failed failed);
  void deliver(Kind kind, quint64 serial, Outcome outcome);
  void closeConnection();
  void updateBusy(bool wasBusy);

  std::shared_ptr<Connection> connection_;
  std::map<Kind, Pending> pending_;
  quint64 lastSerial_ = 0;
};

}  // namespace nuv::console
