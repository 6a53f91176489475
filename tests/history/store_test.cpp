// The history store against both kinds of database: an SQLite file and a real PostgreSQL
// server. The same tests, since the store has one code path for both.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "history/DatabaseUrl.h"
#include "history/HistoryError.h"
#include "history/HistoryReport.h"
#include "history/HistoryStore.h"
#include "history/Schema.h"
#include "tests/history/TestDatabases.h"

namespace nuv::history {
namespace {

using test::sampleRun;
using testing::HasSubstr;

enum class Kind { Sqlite, Postgres };

class HistoryStoreTest : public testing::TestWithParam<Kind> {
 protected:
  void SetUp() override {
    if (GetParam() == Kind::Sqlite) {
      url = test::freshSqliteFile("store");
      return;
    }
    server = std::make_unique<test::PostgresServer>();
    if (server->unavailable()) GTEST_SKIP() << *server->unavailable();
    url = server->freshDatabase();
  }

  std::unique_ptr<test::PostgresServer> server;
  std::string url;
};

TEST_P(HistoryStoreTest, ARunReadsBackAsStoredAndIsStoredOnlyOnce) {
  HistoryStore store(url);
  const auto run = sampleRun("DQ0042", 2, "2024-05-17T14:03:09Z", "FAIL", 9000.5);
  EXPECT_TRUE(store.store(run));
  EXPECT_FALSE(store.store(run)) << "a retry of the same run stores nothing";
  EXPECT_FALSE(HistoryStore(url).store(run)) << "nor does one from another connection";
  EXPECT_EQ(store.runCount(), 1);

  const auto loaded = store.load(run.id);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(recordJson(*loaded), recordJson(run)) << "every field, every check, every value";
  EXPECT_EQ(store.load(run.id.substr(0, 8))->id, run.id) << "the first characters suffice";
  EXPECT_FALSE(store.load("ffffffff"));
  EXPECT_FALSE(store.load(run.id.substr(0, 3))) << "too short to name a run";
}

// Whatever bytes a bench or a hub gives, the run is stored, and reads back as it was where it
// was text and with U+FFFD where it was not, in both kinds of database.
TEST_P(HistoryStoreTest, OutsideTextReadsBackAsGivenOrVisiblyReplaced) {
  HistoryStore store(url);
  auto run = sampleRun(
      "DQ\xff"
      "42",
      2, "2024-05-17T14:03:09Z", "FAIL", 9000);
  run.station = "caf\xe9-bench";
  run.operatorName = std::string("an\0a", 4);
  run.firmware = "Hub caf\xe9 1.0 \x1b[31m";
  run.checks[0].measured = run.firmware;
  run.checks[1].detail = "\xc0\xaf\xed\xa0\x80 cut \xe2\x82";
  run.checks[2].measurements[0].unit =
      "\xf5"
      "counts";
  ASSERT_NO_THROW(store.store(run));
  const auto loaded = store.load(run.id);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(recordJson(*loaded), recordJson(validRecord(run)));
  EXPECT_EQ(loaded->station, "caf\xef\xbf\xbd-bench");
  EXPECT_EQ(loaded->operatorName,
            "an\xef\xbf\xbd"
            "a");
  EXPECT_EQ(loaded->firmware, "Hub caf\xef\xbf\xbd 1.0 \x1b[31m") << "valid text is kept whole";
  EXPECT_NO_THROW(recordJson(*loaded).dump());
  RunFilter byHub;
  byHub.bridgeSerial =
      "DQ\xef\xbf\xbd"
      "42";
  ASSERT_EQ(store.list(byHub).size(), 1u) << "found by the text it is shown as";
  EXPECT_EQ(store.list(byHub)[0].station, loaded->station);
}

// A measured number reads back as the same double, every digit of it.
TEST_P(HistoryStoreTest, NumbersReadBackExactly) {
  HistoryStore store(url);
  auto run = sampleRun("DQ0042", 2, "2024-05-17T14:03:09Z", "PASS", 12000);
  const double values[] = {9.808022226728486, 0.1, 1e-300, -1.7976931348623131e308, 1.0 / 3};
  run.checks[2].measurements.clear();
  for (std::size_t k = 0; k < std::size(values); ++k) {
    run.checks[2].measurements.push_back(
        {"q" + std::to_string(k), values[k], "", values[k] / 2, std::nullopt});
  }
  store.store(run);
  const auto loaded = store.load(run.id);
  ASSERT_TRUE(loaded);
  ASSERT_EQ(loaded->checks[2].measurements.size(), std::size(values));
  for (std::size_t k = 0; k < std::size(values); ++k) {
    EXPECT_EQ(loaded->checks[2].measurements[k].value, values[k]) << k;
    EXPECT_EQ(loaded->checks[2].measurements[k].low, values[k] / 2) << k;
  }
}

// A run id is looked up by its first characters as they stand: LIKE's wildcards match
// nothing but themselves.
TEST_P(HistoryStoreTest, ARunIdPrefixHasNoWildcards) {
  HistoryStore store(url);
  const auto run = sampleRun("DQ0042", 2, "2024-05-17T14:03:09Z", "PASS", 12000);
  store.store(run);
  for (const char* prefix : {"____", "%%%%", "____%", "!___", "\\___"}) {
    EXPECT_FALSE(store.load(prefix)) << prefix;
  }
  EXPECT_TRUE(store.load(run.id.substr(0, 4)));
}

TEST_P(HistoryStoreTest, ListingsFilterByHubAddressDateAndVerdict) {
  HistoryStore store(url);
  store.store(sampleRun("DQ0042", 2, "2024-05-16T09:00:00Z", "PASS", 12600));
  store.store(sampleRun("DQ0042", 3, "2024-05-17T10:00:00Z", "FAIL", 9000));
  store.store(sampleRun("DQ0077", 2, "2024-05-17T11:00:00Z", "PASS", 12500));
  store.store(sampleRun("DQ0077", 2, "2024-05-18T08:00:00Z", "INCOMPLETE", 12400));

  const auto none = std::nullopt;
  struct Case {
    const char* name;
    std::optional<std::string> bridgeSerial;
    std::optional<int> address;
    std::optional<std::string> since;
    std::optional<std::string> verdict;
    std::vector<std::string> startedAt;  // newest first
  };
  const Case cases[] = {
      {"all",
       none,
       none,
       none,
       none,
       {"2024-05-18T08:00:00Z", "2024-05-17T11:00:00Z", "2024-05-17T10:00:00Z",
        "2024-05-16T09:00:00Z"}},
      {"one bridge", "DQ0042", none, none, none, {"2024-05-17T10:00:00Z", "2024-05-16T09:00:00Z"}},
      {"one address", none, 3, none, none, {"2024-05-17T10:00:00Z"}},
      {"since a day",
       none,
       none,
       "2024-05-17",
       none,
       {"2024-05-18T08:00:00Z", "2024-05-17T11:00:00Z", "2024-05-17T10:00:00Z"}},
      {"since a time",
       none,
       none,
       "2024-05-17T10:30:00Z",
       none,
       {"2024-05-18T08:00:00Z", "2024-05-17T11:00:00Z"}},
      {"one verdict", none, none, none, "PASS", {"2024-05-17T11:00:00Z", "2024-05-16T09:00:00Z"}},
      {"together", "DQ0077", none, "2024-05-18", "INCOMPLETE", {"2024-05-18T08:00:00Z"}},
      {"nothing matches", "DQ9999", none, none, none, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunFilter filter;
    filter.bridgeSerial = c.bridgeSerial;
    filter.hubAddress = c.address;
    filter.since = c.since;
    filter.verdict = c.verdict;
    std::vector<std::string> listed;
    for (const auto& run : store.list(filter)) listed.push_back(run.startedAt);
    EXPECT_EQ(listed, c.startedAt);
  }
  RunFilter failing;
  failing.verdict = "FAIL";
  const auto failed = store.list(failing);
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].failedChecks, 1);
  EXPECT_EQ(failed[0].hubAddress, 3);
}

// Runs keep their times to the second, and a short self-test fits inside one: of two runs
// started in the same second, the one that ended later is the newer, whatever their ids.
TEST_P(HistoryStoreTest, RunsStartedInOneSecondAreListedByTheirEnd) {
  HistoryStore store(url);
  for (int i = 0; i < 8; ++i) {
    auto earlier = sampleRun("DQ0042", 2, "2024-05-17T14:03:09Z", "FAIL", 9000);
    earlier.endedAt = "2024-05-17T14:03:09Z";
    auto later = sampleRun("DQ0042", 2, "2024-05-17T14:03:09Z", "PASS", 12600);
    later.endedAt = "2024-05-17T14:03:10Z";
    store.store(earlier);
    store.store(later);
  }
  const auto listed = store.list({});
  ASSERT_EQ(listed.size(), 16u);
  for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(listed[i].verdict, "PASS") << i;
  for (std::size_t i = 8; i < 16; ++i) EXPECT_EQ(listed[i].verdict, "FAIL") << i;
}

// What another program wrote into an SQLite history (it takes any bytes as text) reads as
// valid text too.
TEST(HistoryStoreSqlite, BytesAnotherProgramWroteReadAsValidText) {
  const std::string path = test::freshSqliteFile("foreign-bytes");
  HistoryStore store(path);
  const auto run = sampleRun("DQ0042", 2, "2024-05-17T14:03:09Z", "PASS", 12000);
  store.store(run);
  store.database().execute(
      "UPDATE runs SET station = CAST(X'636166E90A00' AS TEXT), hub_address = 'two'");
  const auto listed = store.list({});
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].station, "caf\xef\xbf\xbd\n\xef\xbf\xbd");
  EXPECT_EQ(listed[0].hubAddress, 0) << "a number that is none reads as 0";
  EXPECT_NO_THROW(recordJson(*store.load(run.id)).dump());
}

TEST_P(HistoryStoreTest, ADatabaseOfANewerSchemaIsRefusedAndLeftAsItIs) {
  { HistoryStore store(url); }
  {
    const auto database = connect(url);
    database->execute("UPDATE nuv_history_schema SET version = 99");
  }
  try {
    HistoryStore store(url);
    FAIL() << "a newer schema was accepted";
  } catch (const HistoryError& error) {
    EXPECT_EQ(error.kind(), HistoryError::Kind::Refused);
    EXPECT_THAT(error.what(), HasSubstr("schema version 99, newer than this program's (" +
                                        std::to_string(currentSchemaVersion()) + ")"));
  }
  const auto database = connect(url);
  EXPECT_EQ(database->query("SELECT version FROM nuv_history_schema", {}).at(0).at(0), "99");
}

TEST_P(HistoryStoreTest, TheReportShowsYieldFailuresAndTheTrendWithItsLimits) {
  HistoryStore store(url);
  store.store(sampleRun("DQ0042", 2, "2024-05-16T09:00:00Z", "PASS", 12600));
  store.store(sampleRun("DQ0042", 2, "2024-05-17T10:00:00Z", "FAIL", 9000));
  store.store(sampleRun("DQ0077", 2, "2024-05-17T11:00:00Z", "PASS", 12500));
  auto otherFailure = sampleRun("DQ0077", 2, "2024-05-17T12:00:00Z", "FAIL", 9100);
  otherFailure.checks[2].verdict = "FAIL";
  store.store(otherFailure);

  const std::string page = historyHtml(store, {});
  EXPECT_THAT(page, HasSubstr("<tr><td>2024-05-16</td><td class=\"n\">1</td><td class=\"n\">1"
                              "</td><td class=\"n\">100 %</td></tr>"));
  EXPECT_THAT(page, HasSubstr("<tr><td>2024-05-17</td><td class=\"n\">3</td><td class=\"n\">1"
                              "</td><td class=\"n\">33 %</td></tr>"));
  EXPECT_THAT(page, HasSubstr("<tr><td>battery</td><td class=\"n\">2</td></tr>\n<tr><td>motor 0"
                              "</td><td class=\"n\">1</td></tr>"))
      << "failing checks, most often first";
  EXPECT_THAT(page, HasSubstr("<svg"));
  EXPECT_THAT(page, HasSubstr("<title>DQ0042 hub 2</title>"));
  EXPECT_THAT(page, HasSubstr("<title>DQ0077 hub 2</title>"));
  EXPECT_THAT(page, HasSubstr("limit 11000"));
  EXPECT_THAT(page, HasSubstr("limit 14500"));
  EXPECT_THAT(page, testing::Not(HasSubstr("http"))) << "self-contained: nothing to fetch";

  const auto [check, quantity] = measurementNamed(store, "motor 0");
  EXPECT_EQ(check, "motor 0");
  EXPECT_EQ(quantity, "motor_counts") << "a check alone means its first quantity";
  const auto current = store.measurement("motor 0", "motor_current", "2024-05-17");
  ASSERT_EQ(current.size(), 3u);
  EXPECT_EQ(current[0].value, 412.5);
  EXPECT_FALSE(current[0].high) << "an open end stays open";
  HistoryReportOptions later;
  later.since = "2024-05-18";
  EXPECT_THAT(historyHtml(store, later), HasSubstr("No run measured it."));
}

INSTANTIATE_TEST_SUITE_P(Databases, HistoryStoreTest, testing::Values(Kind::Sqlite, Kind::Postgres),
                         [](const auto& info) {
                           return info.param == Kind::Sqlite ? "Sqlite" : "Postgres";
                         });

}  // namespace
}  // namespace nuv::history
