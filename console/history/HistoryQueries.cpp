#include "console/history/HistoryQueries.h"

#include <QMetaObject>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

namespace nuv::console {
namespace {

std::atomic<int> threadsRunning_{0};

}  // namespace

// The database of one open(), used by its own thread only: it connects, then runs the queries
// as they are queued, and posts each outcome to the HistoryQueries that asked, as long as
// there is one. Closed, it drops what is queued; its thread ends the query it is in (however
// long the server takes), closes the database and ends, keeping this object alive until then.
class HistoryQueries::Connection {
 public:
  struct Query {
    Kind kind = Kind::Runs;
    quint64 serial = 0;
    std::function<std::any(const history::HistoryStore&)> run;
  };

  static std::shared_ptr<Connection> start(const std::string& url, HistoryQueries* asker) {
    auto connection = std::make_shared<Connection>(asker);
    ++threadsRunning_;
    std::thread([connection, url]() mutable {
      connection->work(url);
      connection.reset();
      --threadsRunning_;
    }).detach();
    return connection;
  }

  explicit Connection(HistoryQueries* asker) : asker_(asker) {}

  // Queues `query` in place of a query of its kind still queued.
  void queue(Query query) {
    const std::lock_guard lock(mutex_);
    std::erase_if(queued_, [&](const Query& older) { return older.kind == query.kind; });
    queued_.push_back(std::move(query));
    wake_.notify_one();
  }

  void close() {
    const std::lock_guard lock(mutex_);
    asker_ = nullptr;
    queued_.clear();
    wake_.notify_one();
  }

 private:
  void work(const std::string& url) {
    std::unique_ptr<history::HistoryStore> store;
    QString connectError;
    try {
      store = std::make_unique<history::HistoryStore>(url);
    } catch (const std::exception& error) {
      connectError = QString::fromStdString(error.what());
    }
    for (;;) {
      Query query;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return asker_ == nullptr || !queued_.empty(); });
        if (asker_ == nullptr) return;
        query = std::move(queued_.front());
        queued_.pop_front();
      }
      Outcome outcome;
      if (!store) {
        outcome.error = connectError;
      } else {
        try {
          outcome.result = query.run(*store);
        } catch (const std::exception& error) {
          outcome.error = QString::fromStdString(error.what());
        }
      }
      const std::lock_guard lock(mutex_);
      if (asker_ == nullptr) return;
      // Posted under the lock: the asker is not destroyed before it has closed this.
      QMetaObject::invokeMethod(
          asker_,
          [asker = asker_, kind = query.kind, serial = query.serial,
           outcome = std::move(outcome)]() mutable {
            asker->deliver(kind, serial, std::move(outcome));
          },
          Qt::QueuedConnection);
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  HistoryQueries* asker_;  // nullptr once closed
  std::deque<Query> queued_;
};

HistoryQueries::HistoryQueries(QObject* parent) : QObject(parent) {}

HistoryQueries::~HistoryQueries() { closeConnection(); }

int HistoryQueries::threadsRunning() { return threadsRunning_; }

void HistoryQueries::open(const std::string& url) {
  const bool wasBusy = busy();
  closeConnection();
  pending_.clear();
  connection_ = Connection::start(url, this);
  updateBusy(wasBusy);
}

void HistoryQueries::forget(Kind kind) {
  const bool wasBusy = busy();
  pending_.erase(kind);
  updateBusy(wasBusy);
}

void HistoryQueries::post(Kind kind, std::function<std::any(const history::HistoryStore&)> query,
                          std::function<void(std::any&)> answered, Failed failed) {
  if (!connection_) return;
  const bool wasBusy = busy();
  const quint64 serial = ++lastSerial_;
  pending_[kind] = {serial, std::move(answered), std::move(failed)};
  connection_->queue({kind, serial, std::move(query)});
  updateBusy(wasBusy);
}

void HistoryQueries::deliver(Kind kind, quint64 serial, Outcome outcome) {
  const auto found = pending_.find(kind);
  if (found == pending_.end() || found->second.serial != serial) return;  // superseded
  const Pending pending = std::move(found->second);
  pending_.erase(found);
  if (outcome.error) {
    if (pending.failed) pending.failed(*outcome.error);
  } else {
    pending.answered(outcome.result);
  }
  updateBusy(true);
}

void HistoryQueries::closeConnection() {
  if (connection_) connection_->close();
  connection_.reset();
}

void HistoryQueries::updateBusy(bool wasBusy) {
  if (busy() != wasBusy) emit busyChanged(busy());
}

}  // namespace nuv::console
