/*
 * Supplies the history tests with places to store runs, and with a run to store: an unused SQLite
 * path, an empty PostgreSQL database and a filled-in record. The server object settles its state
 * on construction: a shared URL without a folder, its own folder with the URL the script printed,
 * or a reason in unavailable_. Later calls rest on that state, so a caller checks unavailable()
 * before asking for a database. Starting and stopping go through the shell script, while SQL goes
 * through libpq.
 */
#include "tests/history/TestDatabases.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <stdlib.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>

namespace nuv::history::test {
namespace {

constexpr const char* kScript = NUV_SOURCE_DIR "/scripts/test-postgres";

// The first line the command prints, and whether it succeeded.
std::optional<std::string> firstLine(const std::string& command) {
  // Error output is merged into the pipe so that the exception below can quote it.
  std::unique_ptr<FILE, decltype(&pclose)> pipe(popen((command + " 2>&1").c_str(), "r"), &pclose);
  if (!pipe) return std::nullopt;
  std::string output;
  std::array<char, 512> buffer{};
  while (std::fgets(buffer.data(), buffer.size(), pipe.get())) output += buffer.data();
  // release() takes the pipe from its deleter, which would otherwise close it a second time;
  // closing by hand yields the exit status.
  const int status = pclose(pipe.release());
  if (status != 0) throw std::runtime_error(command + " failed: " + output);
  return output.substr(0, output.find('\n'));
}

// The same URL with another database name.
std::string withDatabase(const std::string& url, const std::string& name) {
  const auto slash = url.find('/', url.find('@'));
  const auto query = url.find('?', slash);
  return url.substr(0, slash + 1) + name + url.substr(query);
}

}  // namespace

std::string freshSqliteFile(const std::string& name) {
  static std::atomic<int> counter{0};
  // The process id keeps parallel test processes apart, the counter the calls within one process.
  const std::string path = testing::TempDir() + "history-" + std::to_string(getpid()) + "-" +
                           std::to_string(counter++) + "-" + name + ".sqlite";
  std::filesystem::remove(path);
  return path;
}

PostgresServer::PostgresServer(bool own) {
  const char* shared = std::getenv("NUV_TEST_POSTGRES_URL");
  // An empty variable counts as unset.
  if (!own && shared && *shared) {
    baseUrl_ = shared;
    return;
  }
  std::string pattern = "/tmp/nuvpg.XXXXXX";  // short: the socket path has a length limit
  if (!mkdtemp(pattern.data())) {
    unavailable_ = "cannot make a folder for the PostgreSQL server";
    return;
  }
  // Set before the start is tried, so that the destructor removes the folder even if the script
  // fails.
  dir_ = pattern;
  try {
    baseUrl_ = *firstLine(std::string(kScript) + " start " + dir_);
  } catch (const std::exception& error) {
    unavailable_ = std::string("no PostgreSQL server could be started: ") + error.what();
  }
}

PostgresServer::~PostgresServer() {
  if (dir_.empty()) return;
  try {
    if (!unavailable_) firstLine(std::string(kScript) + " stop " + dir_);
  } catch (const std::exception&) {
    // Stopped already.
  }
  // The overload with an error code reports failure without throwing, as a destructor must not
  // throw.
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

std::string PostgresServer::freshDatabase() {
  static std::atomic<int> counter{0};
  const std::string name = "history_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
  runSql(baseUrl_, "DROP DATABASE IF EXISTS " + name + "; CREATE DATABASE " + name);
  return withDatabase(baseUrl_, name);
}

void PostgresServer::runSql(const std::string& url, const std::string& sql) {
  const std::unique_ptr<PGconn, decltype(&PQfinish)> connection(PQconnectdb(url.c_str()),
                                                                &PQfinish);
  if (PQstatus(connection.get()) != CONNECTION_OK) {
    throw std::runtime_error(PQerrorMessage(connection.get()));
  }
  PQsetNoticeProcessor(
      connection.get(), [](void*, const char*) {}, nullptr);
  // One statement at a time: CREATE DATABASE may not share a transaction.
  std::size_t start = 0;
  while (start < sql.size()) {
    auto end = sql.find(';', start);
    if (end == std::string::npos) end = sql.size();
    const std::string statement = sql.substr(start, end - start);
    start = end + 1;
    // Blank pieces, such as the one after a trailing semicolon, are skipped: an empty query
    // returns neither of the two statuses accepted below.
    if (statement.find_first_not_of(" \n") == std::string::npos) continue;
    const std::unique_ptr<PGresult, decltype(&PQclear)> result(
        PQexec(connection.get(), statement.c_str()), &PQclear);
    const auto status = PQresultStatus(result.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
      throw std::runtime_error(statement + ": " + PQresultErrorMessage(result.get()));
    }
  }
}

// Both calls need a server constructed with a folder of its own; with a shared one dir_ is empty.
void PostgresServer::stop() { firstLine(std::string(kScript) + " stop " + dir_); }
void PostgresServer::start() { firstLine(std::string(kScript) + " start " + dir_); }

RunRecord sampleRun(const std::string& bridgeSerial, int address, const std::string& startedAt,
                    const std::string& verdict, double batteryMillivolts) {
  RunRecord run;
  run.id = newRunId();
  run.startedAt = startedAt;
  run.endedAt = startedAt;
  run.station = "bench-1";
  run.operatorName = "ana";
  run.software = "NUV Hub Interface test";
  run.bridgeSerial = bridgeSerial;
  run.hubAddress = address;
  run.firmware = "NUV Corvane Hub 1.0.0";
  run.limits = R"({"battery":{"min":11000.0,"max":14500.0}})";
  run.verdict = verdict;
  run.motorsRun = true;
  run.motorPower = -8000;
  // Both limits are inclusive. Only the battery check follows from the millivolts; the verdict is
  // stored as given, so 9000 with "PASS" makes a passing run with a failed check.
  const bool batteryPasses = batteryMillivolts >= 11000 && batteryMillivolts <= 14500;
  run.checks = {
      {"firmware version", "PASS", "NUV Corvane Hub 1.0.0", "answered", "", {}},
      {"battery",
       batteryPasses ? "PASS" : "FAIL",
       std::to_string(batteryMillivolts) + " mV",
       "11000–14500 mV",
       batteryPasses ? "" : "out of range (ADC channel 3)",
       {{"battery", batteryMillivolts, "mV", 11000, 14500}}},
      {"motor 0",
       verdict == "INCOMPLETE" ? "SKIP" : "PASS",
       "+681 counts, 412.5 mA",
       "≥ 100 counts, ≥ 50 mA",
       "it's \"fine\"; ok",
       {{"motor_counts", 681, "counts", 100, std::nullopt},
        {"motor_current", 412.5, "mA", 50, std::nullopt}}},
  };
  return run;
}

}  // namespace nuv::history::test
