// What the history does with what it must not use or show: files that are not its
// databases, passwords, servers out of reach.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <regex>

#include "history/DatabaseUrl.h"
#include "history/HistoryError.h"
#include "history/HistoryStore.h"
#include "history/RunKeeper.h"
#include "tests/history/TestDatabases.h"
#include "tests/support/SilentServer.h"

namespace nuv::history {
namespace {

using test::sampleRun;
using testing::HasSubstr;
using testing::Not;

std::string contentsOf(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(HistoryFiles, AFileThatIsNotAHistoryIsNamedAndLeftAsItIs) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> make;
  };
  const Case cases[] = {
      {"not SQLite at all",
       [](const std::string& path) {
         std::ofstream(path) << std::string(8192, 'x') << "a spreadsheet, say";
       }},
      {"another program's SQLite database",
       [](const std::string& path) {
         connect(path)->execute(
             "CREATE TABLE contacts (name TEXT); INSERT INTO contacts "
             "VALUES ('Ana')");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = test::freshSqliteFile("foreign");
    c.make(path);
    const std::string before = contentsOf(path);
    try {
      HistoryStore store(path);
      ADD_FAILURE() << "the file was taken for a history";
    } catch (const HistoryError& error) {
      EXPECT_EQ(error.kind(), HistoryError::Kind::Refused);
      EXPECT_THAT(error.what(), HasSubstr(path + " is not a test history database"));
      EXPECT_THAT(error.what(), HasSubstr("left as it is"));
    }
    // keepRun of a self-test into it neither overwrites it nor loses the file.
    EXPECT_THROW(keepRun(sampleRun("DQ1", 2, "2024-05-17T14:03:09Z", "PASS", 12000), path,
                         test::freshSqliteFile("local")),
                 HistoryError);
    EXPECT_EQ(contentsOf(path), before);
  }
}

TEST(HistoryFiles, TheDefaultFileIsInTheUsersDataFolder) {
  const char* savedData = std::getenv("XDG_DATA_HOME");
  const char* savedHome = std::getenv("HOME");
  const std::string data = savedData ? savedData : "", home = savedHome ? savedHome : "";
  setenv("XDG_DATA_HOME", "/srv/data", 1);
  EXPECT_EQ(defaultDatabasePath(), "/srv/data/nuv-hub-interface/history.sqlite");
  unsetenv("XDG_DATA_HOME");
  setenv("HOME", "/home/ana", 1);
  EXPECT_EQ(defaultDatabasePath(), "/home/ana/.local/share/nuv-hub-interface/history.sqlite");
  setenv("NUV_HISTORY_DB", "postgresql://bench@db/nuv", 1);
  EXPECT_EQ(chosenDatabase(std::nullopt), "postgresql://bench@db/nuv");
  EXPECT_EQ(chosenDatabase("other.sqlite"), "other.sqlite") << "--db comes first";
  unsetenv("NUV_HISTORY_DB");
  EXPECT_EQ(chosenDatabase(std::nullopt), defaultDatabasePath());
  if (savedData) setenv("XDG_DATA_HOME", data.c_str(), 1);
  setenv("HOME", home.c_str(), 1);
}

TEST(HistoryUrls, APasswordIsNeverShown) {
  const std::pair<const char*, const char*> cases[] = {
      {"postgresql://bench:s3cr3t@db.lab/nuv", "postgresql://bench@db.lab/nuv"},
      {"postgres://bench:s3cr3t@db.lab:5433/nuv?sslmode=verify-full",
       "postgres://bench@db.lab:5433/nuv?sslmode=verify-full"},
      {"postgresql://bench@db.lab/nuv?password=s3cr3t&sslmode=require",
       "postgresql://bench@db.lab/nuv?sslmode=require"},
      {"postgresql://bench@db.lab/nuv?sslmode=require&password=s3cr3t",
       "postgresql://bench@db.lab/nuv?sslmode=require"},
      {"postgresql://db.lab/nuv", "postgresql://db.lab/nuv"},
      {"/home/ana/history.sqlite", "/home/ana/history.sqlite"},
  };
  for (const auto& [url, shown] : cases) {
    EXPECT_EQ(urlWithoutPassword(url), shown);
  }
}

class HistoryServer : public testing::Test {
 protected:
  void SetUp() override {
    if (server.unavailable()) GTEST_SKIP() << *server.unavailable();
  }
  test::PostgresServer server;
};

TEST_F(HistoryServer, AWrongPasswordNamesTheServerButNotThePassword) {
  const std::string url = server.freshDatabase();
  const std::string wrong = std::regex_replace(url, std::regex("nuv-test"), "n0t-it");
  try {
    HistoryStore store(wrong);
    FAIL() << "a wrong password was taken";
  } catch (const HistoryError& error) {
    EXPECT_THAT(error.what(), HasSubstr(shownUrl(url)));
    EXPECT_THAT(error.what(), HasSubstr("password authentication failed"));
    EXPECT_THAT(error.what(), Not(HasSubstr("n0t-it")));
  }
}

TEST(HistoryOwnServer, ARunForAServerOutOfReachWaitsAndArrivesOnce) {
  test::PostgresServer server(/*own=*/true);
  if (server.unavailable()) GTEST_SKIP() << *server.unavailable();
  const std::string url = server.freshDatabase();
  const std::string local = test::freshSqliteFile("outbox");
  const auto run = [](const char* startedAt) {
    return sampleRun("DQ1", 2, startedAt, "PASS", 12000);
  };

  server.stop();
  const auto first = run("2024-05-17T14:00:00Z");
  const auto kept = keepRun(first, url, local);
  EXPECT_FALSE(kept.stored);
  EXPECT_TRUE(kept.waiting);
  EXPECT_THAT(kept.problem, HasSubstr("cannot connect to the history database " + shownUrl(url)));
  EXPECT_THAT(contentsOf(local), Not(HasSubstr("nuv-test"))) << "no password in the outbox";
  EXPECT_THROW(syncOutbox(url, local), HistoryError) << "the server is still away";
  server.start();

  // A crash after an upload, before the outbox learnt of it: the run is on the server and
  // still waits.
  const auto second = run("2024-05-17T15:00:00Z");
  HistoryStore(url).store(second);
  HistoryStore(local).keepForLater(second, url);
  const auto synced = syncOutbox(url, local);
  EXPECT_EQ(synced.uploaded, 1) << "the run the server did not have";
  EXPECT_EQ(synced.present, 1) << "the run it had: counted apart";
  EXPECT_EQ(synced.waiting, 0);
  EXPECT_EQ(syncOutbox(url, local).uploaded, 0) << "the outbox is empty";
  EXPECT_EQ(HistoryStore(url).runCount(), 2) << "each run once";

  // The next run that reaches the server takes what waits along.
  server.stop();
  EXPECT_TRUE(keepRun(run("2024-05-17T16:00:00Z"), url, local).waiting);
  server.start();
  const auto fourth = keepRun(run("2024-05-17T17:00:00Z"), url, local);
  EXPECT_TRUE(fourth.stored);
  EXPECT_EQ(fourth.uploaded, 1);
  EXPECT_EQ(HistoryStore(url).runCount(), 4);
  EXPECT_TRUE(HistoryStore(local).waiting().empty());
}

// A server that takes the connection and never answers (a host that hangs, a firewall that
// swallows the handshake) holds a bench up for a bounded time, not for as long as it stays
// silent: the run waits in the outbox as for a server that is away.
TEST(HistoryUrls, AServerThatNeverAnswersIsGivenUpOnInTime) {
  const std::string local = test::freshSqliteFile("silent");
  nuv::test::SilentServer server;
  const auto kept =
      keepRun(sampleRun("DQ1", 2, "2024-05-17T14:00:00Z", "PASS", 12000), server.name(), local);
  EXPECT_FALSE(server.hungUp()) << "the connection waited until the server gave up itself";
  EXPECT_TRUE(kept.waiting);
  EXPECT_THAT(kept.problem, HasSubstr("cannot connect to the history database " + server.name()));
}

TEST_F(HistoryServer, ABenchRoleMayInsertAndReadButNotDeleteOrAlter) {
  const std::string url = server.freshDatabase();
  { HistoryStore owner(url); }  // the owner creates the schema
  // What the README grants a bench, to a role of this test's own.
  const std::string role = "bench_" + std::to_string(getpid());
  test::PostgresServer::runSql(url, "CREATE ROLE " + role +
                                        " LOGIN PASSWORD 'bench-pw';"
                                        "GRANT SELECT ON nuv_history_schema TO " +
                                        role +
                                        ";GRANT SELECT, INSERT ON runs, checks, "
                                        "measurements TO " +
                                        role);
  const std::string bench =
      std::regex_replace(url, std::regex("nuv:nuv-test@"), role + ":bench-pw@");
  HistoryStore store(bench);
  const auto run = sampleRun("DQ1", 2, "2024-05-17T14:03:09Z", "PASS", 12000);
  EXPECT_TRUE(store.store(run));
  EXPECT_FALSE(store.store(run));
  EXPECT_EQ(store.list({}).size(), 1u);
  EXPECT_THROW(store.database().execute("DELETE FROM runs"), HistoryError);
  EXPECT_THROW(store.database().execute("UPDATE runs SET verdict = 'PASS'"), HistoryError);
  EXPECT_THROW(store.database().execute("DROP TABLE checks"), HistoryError);
  EXPECT_EQ(HistoryStore(url).runCount(), 1);
}

}  // namespace
}  // namespace nuv::history
