#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "history/Database.h"
#include "history/RunRecord.h"

namespace nuv::history {

// Which runs a listing shows; an empty field does not filter.
struct RunFilter {
  std::optional<std::string> bridgeSerial;
  std::optional<int> hubAddress;
  std::optional<std::string> since;    // a date or time, UTC: "2024-05-17" takes that whole day
  std::optional<std::string> verdict;  // "PASS", "FAIL", "INCOMPLETE"
};

// A run as a listing shows it, without its checks.
struct RunSummary {
  std::string id;
  std::string startedAt;
  std::string station;
  std::string operatorName;
  std::string bridgeSerial;
  int hubAddress = 0;
  std::string firmware;
  std::string verdict;
  std::string endedBy;
  int failedChecks = 0;
};

// One value of a measurement in a run, for trends.
struct MeasurementPoint {
  std::string startedAt;
  std::string bridgeSerial;
  int hubAddress = 0;
  double value = 0;
  std::optional<double> low;
  std::optional<double> high;
};

// The runs and failures of one day.
struct DayYield {
  std::string day;  // "2024-05-17"
  int runs = 0;
  int passed = 0;
};

// The self-test history in one database (SQLite or PostgreSQL, one code path).
// Every call throws HistoryError naming the database.
// Threads: one thread at a time, as its Database; stores on other connections to the same
// database may work side by side (the console runs its queries on a thread of their own).
class HistoryStore {
 public:
  // Connects to `url` and prepares its schema (prepareSchema).
  explicit HistoryStore(const std::string& url);
  explicit HistoryStore(std::unique_ptr<Database> database);

  // Stores the run with its checks in one transaction. A run whose id is already stored is
  // left as it is: storing is idempotent, so a retry never duplicates a run. Returns whether
  // this call stored it.
  bool store(const RunRecord& record);

  // Newest first.
  [[nodiscard]] std::vector<RunSummary> list(const RunFilter& filter) const;
  // The run whose id is `id` or starts with it (at least 4 characters, taken as they stand: no
  // wildcards); nothing when no run, or more than one, matches.
  [[nodiscard]] std::optional<RunRecord> load(const std::string& id) const;
  // Oldest first, of every run since `since` (all without it).
  [[nodiscard]] std::vector<MeasurementPoint> measurement(
      const std::string& check, const std::string& quantity,
      const std::optional<std::string>& since) const;
  [[nodiscard]] std::vector<DayYield> yieldPerDay(const std::optional<std::string>& since) const;
  // Check names with how often they failed, most often first.
  [[nodiscard]] std::vector<std::pair<std::string, int>> failingChecks(
      const std::optional<std::string>& since) const;
  // The (check, quantity) pairs that have values, in check order.
  [[nodiscard]] std::vector<std::pair<std::string, std::string>> quantities() const;
  [[nodiscard]] long long runCount() const;

  // The outbox of runs waiting for a server (only the local database has any). A run is kept
  // for the server of `url` under its identity (addressOf(url).server), never its password.
  void keepForLater(const RunRecord& record, const std::string& url);
  struct Waiting {
    std::string id;                   // the run's id
    std::string target;               // the server, as kept (DatabaseAddress::server)
    std::optional<RunRecord> record;  // nothing when the row cannot be read
    std::string since;                // when the run began to wait (UTC); "" when unknown
    std::string lastError;            // why it did not go the last time, or why it is unreadable
  };
  // Every run in the outbox, oldest first; a row that cannot be read is listed as such.
  [[nodiscard]] std::vector<Waiting> waiting() const;
  void delivered(const std::string& id);
  // Notes why the run could not go; a row that cannot be read is left as it is.
  void noteProblem(const std::string& id, const std::string& problem);
  // Removes the run from the outbox; whether it was there.
  bool drop(const std::string& id);

  [[nodiscard]] Database& database() const { return *database_; }

 private:
  std::unique_ptr<Database> database_;
};

}  // namespace nuv::history
