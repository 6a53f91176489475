// The outbox of runs waiting for a server: a run leaves it only once the server stored it,
// whatever spelling of the server's URL a bench uses, and one unreadable row holds up nothing.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <regex>

#include "history/DatabaseUrl.h"
#include "history/HistoryError.h"
#include "history/HistoryStore.h"
#include "history/RunKeeper.h"
#include "tests/history/TestDatabases.h"

namespace nuv::history {
namespace {

using test::sampleRun;
using testing::HasSubstr;

class Outbox : public testing::Test {
 protected:
  void SetUp() override {
    if (server.unavailable()) GTEST_SKIP() << *server.unavailable();
    url = server.freshDatabase();
    { HistoryStore owner(url); }  // the schema, as the owner makes it
  }

  // Puts `count` runs in the outbox for the server; their ids.
  std::vector<std::string> waitingRuns(int count, const std::string& spelling) {
    std::vector<std::string> ids;
    HistoryStore outbox(local);
    for (int k = 0; k < count; ++k) {
      const auto run =
          sampleRun("DQ1", 2, "2024-05-17T14:0" + std::to_string(k) + ":00Z", "PASS", 12000);
      outbox.keepForLater(run, spelling);
      ids.push_back(run.id);
    }
    return ids;
  }
  [[nodiscard]] std::size_t stillWaiting() const { return HistoryStore(local).waiting().size(); }
  [[nodiscard]] long long onTheServer() const { return HistoryStore(url).runCount(); }

  test::PostgresServer server;
  std::string url;
  std::string local = test::freshSqliteFile("outbox");
};

// The URL the test server is reached by, spelt another way: another scheme, its parameters in
// another order, the password as a parameter.
std::string respelt(const std::string& url) {
  const std::regex parts(R"(^postgresql://([^:]+):([^@]+)@/([^?]+)\?host=([^&]+)&port=(\d+)$)");
  std::smatch m;
  if (!std::regex_match(url, m, parts)) return url;
  return "POSTGRES:///" + m[3].str() + "?port=" + m[5].str() + "&password=" + m[2].str() +
         "&user=" + m[1].str() + "&host=" + m[4].str();
}

TEST_F(Outbox, AnotherSpellingOfTheServerFindsItsRuns) {
  ASSERT_NE(respelt(url), url);
  waitingRuns(3, url);
  EXPECT_EQ(waitingFor(respelt(url), local), 3);
  const auto synced = syncOutbox(respelt(url), local);
  EXPECT_EQ(synced.uploaded, 3);
  EXPECT_EQ(synced.waiting, 0);
  EXPECT_EQ(onTheServer(), 3);
  EXPECT_EQ(stillWaiting(), 0u);
  EXPECT_THAT(HistoryStore(local).database().query("SELECT target FROM outbox", {}),
              testing::IsEmpty());
}

TEST_F(Outbox, TheServerIsKeptByItsIdentityNeverItsPassword) {
  waitingRuns(1, respelt(url));
  const auto rows = HistoryStore(local).database().query("SELECT target, record FROM outbox", {});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(*rows[0][0], addressOf(url).server);
  EXPECT_THAT(*rows[0][0] + *rows[0][1], testing::Not(HasSubstr("nuv-test")));
}

// Whatever keeps a run from the server, it waits on: a run leaves the outbox only once the
// server stored it. (An upload that marked a run delivered first would empty the outbox here.)
TEST_F(Outbox, ARunLeavesTheOutboxOnlyOnceTheServerStoredIt) {
  struct Case {
    const char* name;
    // Makes the server refuse or break off; returns the URL a bench uses.
    std::function<std::string(const std::string&)> obstruct;
    long long stored;  // what reaches the server before it stops taking runs
  };
  const Case cases[] = {
      {"a role that may read but not insert",
       [](const std::string& owner) {
         const std::string role = "reader_" + std::to_string(getpid());
         test::PostgresServer::runSql(owner, "DROP ROLE IF EXISTS " + role + "; CREATE ROLE " +
                                                 role +
                                                 " LOGIN PASSWORD 'reader-pw'; GRANT "
                                                 "SELECT ON ALL TABLES IN SCHEMA public TO " +
                                                 role);
         return std::regex_replace(owner, std::regex("nuv:nuv-test@"), role + ":reader-pw@");
       },
       0},
      {"a server that goes away in the middle of the upload",
       [](const std::string& owner) {
         connect(owner)->execute(
             "CREATE FUNCTION cut_off() RETURNS trigger AS $$ BEGIN IF (SELECT count(*) FROM "
             "runs) >= 2 THEN PERFORM pg_terminate_backend(pg_backend_pid()); END IF; RETURN "
             "NEW; END $$ LANGUAGE plpgsql; CREATE TRIGGER cut_off BEFORE INSERT ON runs FOR "
             "EACH ROW EXECUTE FUNCTION cut_off()");
         return owner;
       },
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    local = test::freshSqliteFile("outbox");
    const std::string bench = c.obstruct(url);
    waitingRuns(5, bench);
    Synced synced;
    try {
      synced = syncOutbox(bench, local);
    } catch (const HistoryError& error) {
      synced.waiting = static_cast<int>(stillWaiting());
      synced.problem = error.what();
    }
    EXPECT_EQ(onTheServer(), c.stored);
    EXPECT_EQ(stillWaiting(), 5u - static_cast<std::size_t>(c.stored)) << "no run lost";
    EXPECT_EQ(synced.waiting, 5 - c.stored);
    EXPECT_FALSE(synced.problem.empty());
    EXPECT_EQ(waitingFor(bench, local), 5 - c.stored);
    for (const auto& run : HistoryStore(local).waiting()) {
      EXPECT_FALSE(run.lastError.empty()) << run.id << ": why it waits is kept with it";
    }
  }
}

TEST_F(Outbox, AnUnreadableRowHoldsUpNoOtherRunAndCanBeDropped) {
  const auto ids = waitingRuns(1, url);
  HistoryStore(local).database().execute(
      "INSERT INTO outbox (run_id, target, record) VALUES ('broken', '" + addressOf(url).server +
      "', '{\"id\": \"broken\", \"checks\": [')");

  const auto kept = keepRun(sampleRun("DQ1", 2, "2024-05-17T15:00:00Z", "PASS", 12000), url, local);
  EXPECT_TRUE(kept.stored);
  EXPECT_EQ(kept.uploaded, 1) << "the readable run went along";
  EXPECT_EQ(kept.stillWaiting, 1);
  EXPECT_THAT(kept.uploadProblem, HasSubstr("cannot be read"));
  EXPECT_EQ(onTheServer(), 2);

  const auto waiting = HistoryStore(local).waiting();
  ASSERT_EQ(waiting.size(), 1u);
  EXPECT_EQ(waiting[0].id, "broken");
  EXPECT_FALSE(waiting[0].record);
  EXPECT_THAT(waiting[0].lastError, HasSubstr("cannot be read"));
  EXPECT_EQ(syncOutbox(url, local).waiting, 1) << "it still waits, and says so";

  EXPECT_TRUE(HistoryStore(local).drop("broken"));
  EXPECT_FALSE(HistoryStore(local).drop("broken"));
  EXPECT_EQ(syncOutbox(url, local).waiting, 0);
}

}  // namespace
}  // namespace nuv::history
