#pragma once

#include <optional>
#include <string>

#include "history/RunRecord.h"

namespace nuv::history::test {

// A fresh SQLite file path in the test's temporary folder (the file does not exist yet).
std::string freshSqliteFile(const std::string& name);

// A throw-away PostgreSQL server started by scripts/test-postgres: the one scripts/test
// started (NUV_TEST_POSTGRES_URL) unless `own` asks for one of this test's own (which it may
// stop and start), or unless there is none, in which case one is started for the process.
class PostgresServer {
 public:
  explicit PostgresServer(bool own = false);
  ~PostgresServer();
  PostgresServer(const PostgresServer&) = delete;
  PostgresServer& operator=(const PostgresServer&) = delete;

  // Why no server could be started; the test is then skipped with it.
  [[nodiscard]] const std::optional<std::string>& unavailable() const { return unavailable_; }
  // Creates an empty database and returns its URL (with the password).
  std::string freshDatabase();
  // Runs SQL as the server's owner in the database of `url`; throws std::runtime_error.
  static void runSql(const std::string& url, const std::string& sql);
  // Stops or starts this test's own server.
  void stop();
  void start();

 private:
  std::string baseUrl_;  // of the database "postgres"
  std::string dir_;      // of an own server
  std::optional<std::string> unavailable_;
};

// A run with one check of each kind, of the hub `address` behind `bridgeSerial`.
RunRecord sampleRun(const std::string& bridgeSerial, int address, const std::string& startedAt,
                    const std::string& verdict, double batteryMillivolts);

}  // namespace nuv::history::test
