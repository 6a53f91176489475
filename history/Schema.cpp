/*
 * Holds the history tables as a list of SQL migrations and brings a database up to the end of that
 * list. prepareSchema first looks at the tables and refuses a database it must not touch, then
 * settles the connection, takes the write lock, looks again and runs the migrations still due. The
 * number in the version table drives this: it counts the migrations already applied and so is also
 * the index of the next one. Tables and number change in the same transaction.
 */
#include "history/Schema.h"

#include <algorithm>
#include <array>
#include <string>

#include "history/HistoryError.h"

namespace nuv::history {
namespace {

// The table that marks a history database and holds its version.
constexpr const char* kVersionTable = "nuv_history_schema";

// Migration k takes the schema from version k to k + 1. Only ever append: a released
// migration never changes.
constexpr std::array<const char*, 1> kMigrations{
    // 1: runs, their checks and measurements, and the outbox of runs for a server.
    R"(
CREATE TABLE runs (
  id TEXT PRIMARY KEY,
  started_at TEXT NOT NULL,
  ended_at TEXT NOT NULL,
  station TEXT NOT NULL,
  operator_name TEXT NOT NULL,
  software TEXT NOT NULL,
  bridge_serial TEXT NOT NULL,
  hub_address INTEGER NOT NULL,
  firmware TEXT NOT NULL,
  limits TEXT NOT NULL,
  verdict TEXT NOT NULL,
  ended_by TEXT NOT NULL,
  motors_run INTEGER NOT NULL,
  motor_power INTEGER NOT NULL,
  outputs_may_be_enabled INTEGER NOT NULL,
  failed_checks INTEGER NOT NULL
);
CREATE INDEX runs_by_hub ON runs (bridge_serial, started_at);
CREATE INDEX runs_by_start ON runs (started_at);
CREATE TABLE checks (
  run_id TEXT NOT NULL REFERENCES runs (id),
  seq INTEGER NOT NULL,
  name TEXT NOT NULL,
  verdict TEXT NOT NULL,
  measured TEXT NOT NULL,
  limits TEXT NOT NULL,
  detail TEXT NOT NULL,
  PRIMARY KEY (run_id, seq)
);
CREATE INDEX checks_by_verdict ON checks (verdict, name);
CREATE TABLE measurements (
  run_id TEXT NOT NULL REFERENCES runs (id),
  seq INTEGER NOT NULL,
  quantity TEXT NOT NULL,
  value DOUBLE PRECISION NOT NULL,
  unit TEXT NOT NULL,
  low DOUBLE PRECISION,
  high DOUBLE PRECISION,
  PRIMARY KEY (run_id, seq, quantity)
);
CREATE INDEX measurements_by_quantity ON measurements (quantity);
CREATE TABLE outbox (
  run_id TEXT PRIMARY KEY,
  target TEXT NOT NULL,
  record TEXT NOT NULL
);
)",
};

bool hasTable(Database& database, const std::string& name) {
  const auto names = database.tableNames();
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The table must hold exactly one row with a non-null version. Anything else is refused, since a
// wrong number would start the migrations at the wrong place.
int versionOf(Database& database) {
  const auto rows = database.query(std::string("SELECT version FROM ") + kVersionTable, {});
  if (rows.size() != 1 || !rows[0][0]) {
    throw HistoryError(HistoryError::Kind::Refused, database.name() +
                                                        " has a damaged schema table (" +
                                                        kVersionTable + "): it is left as it is");
  }
  return std::stoi(*rows[0][0]);
}

void refuseNewer(Database& database, int version) {
  // An equal version passes: with one migration in the list, 1 is accepted and 2 is refused.
  if (version <= currentSchemaVersion()) return;
  throw HistoryError(HistoryError::Kind::Refused,
                     "the history database " + database.name() + " has schema version " +
                         std::to_string(version) + ", newer than this program's (" +
                         std::to_string(currentSchemaVersion()) +
                         "): it is left as it is; use a newer NUV Hub Interface");
}

}  // namespace

// Derived from the list, so appending a migration raises the version by itself.
int currentSchemaVersion() { return static_cast<int>(kMigrations.size()); }

void prepareSchema(Database& database) {
  if (hasTable(database, kVersionTable)) {
    const int version = versionOf(database);
    // Comes before settle(), which can itself change the file: switching SQLite to the write-ahead
    // log is stored there.
    refuseNewer(database, version);
    // SQLite's synchronous setting belongs to the connection, so even a database that is up to
    // date needs this before the early return.
    database.settle();
    if (version == currentSchemaVersion()) return;
  } else if (!database.isServer() && !database.tableNames().empty()) {
    // Concerns only a database that is not a server; on a server, other tables may stand beside
    // these.
    throw HistoryError(HistoryError::Kind::Refused,
                       database.name() +
                           " is not a test history database (it holds other tables): it is left "
                           "as it is; name another file with --db");
  }

  // Must come before the transaction: SQLite cannot switch to the write-ahead log inside one.
  database.settle();
  // Another program may be doing the same: look again under the write lock.
  WriteTransaction transaction(database);
  int version = 0;
  if (hasTable(database, kVersionTable)) {
    // If another program has finished the work meanwhile, this reads the current version and the
    // loop below runs no migration.
    version = versionOf(database);
    refuseNewer(database, version);
  } else {
    // Version 0 means that no migration has run yet, so the loop starts with kMigrations[0] and
    // ends at version 1 while the list has one entry.
    database.execute(std::string("CREATE TABLE ") + kVersionTable +
                     " (version INTEGER NOT NULL); INSERT INTO " + kVersionTable + " VALUES (0)");
  }
  for (; version < currentSchemaVersion(); ++version) {
    database.execute(kMigrations[static_cast<std::size_t>(version)]);
  }
  database.query(std::string("UPDATE ") + kVersionTable + " SET version = ?",
                 {std::to_string(version)});
  transaction.commit();
}

}  // namespace nuv::history
