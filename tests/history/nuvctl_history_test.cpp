// nuvctl's self-tests kept in the history, run as programs against simulated hubs: into the
// default SQLite file, and into a real PostgreSQL server, by several benches at once and
// while the server goes away and comes back.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <thread>

#include "history/DatabaseUrl.h"
#include "history/HistoryStore.h"
#include "protocol/ADCChannel.h"
#include "sim/SimulatedChain.h"
#include "tests/history/NuvctlFixture.h"
#include "tests/history/TestDatabases.h"

namespace nuv::history {
namespace {

using namespace std::chrono_literals;
using test::contentsOf;
using test::eventually;
using test::kHub;
using test::NuvctlHistory;
using test::oneHub;
using test::Shell;
using testing::HasSubstr;

// The report nuvctl writes names the bench as the run's record does, and so does the page the
// history shows of it.
TEST_F(NuvctlHistory, TheReportNamesStationOperatorAndBridgeAsTheRecordDoes) {
  sim::SimulatedChain chain(oneHub());
  const std::string report = folder + "/report.json";
  const auto [status, output] =
      run("--port " + chain.ptyPath() + " selftest 2 --operator bo --report " + report);
  ASSERT_EQ(status, 0) << output;
  const auto written = nlohmann::json::parse(contentsOf(report));
  const auto [listed, listing] = run("history --json");
  ASSERT_EQ(listed, 0) << listing;
  const auto record = nlohmann::json::parse(listing);
  for (const char* field : {"station", "operator", "bridgeSerial"}) {
    EXPECT_EQ(written[field], record[field]) << field;
  }
  EXPECT_EQ(written["station"], "bench-7");
  EXPECT_EQ(written["operator"], "bo");
  EXPECT_EQ(written["bridgeSerial"], "") << "a pty has no bridge";

  const std::string id = record["id"];
  ASSERT_EQ(run("history show " + id + " --html " + folder + "/run.html").first, 0);
  const std::string page = contentsOf(folder + "/run.html");
  EXPECT_THAT(page, HasSubstr("<tr><th>Station</th><td>bench-7</td></tr>"));
  EXPECT_THAT(page, HasSubstr("<tr><th>Operator</th><td>bo</td></tr>"));
}

TEST_F(NuvctlHistory, EverySelfTestIsKeptAndShownInTheDefaultFile) {
  sim::SimulatedChain chain(oneHub());
  const std::string port = "--port " + chain.ptyPath() + " ";
  // The fixed reading makes the first self-test fail on the battery alone, as failedChecks
  // confirms below; 12600 then lets the second pass.
  chain.setFixedReading(kHub, ADC_BatteryMonitor, 9000);
  EXPECT_EQ(run(port + "selftest 2").first, 1) << "the battery fails";
  chain.setFixedReading(kHub, ADC_BatteryMonitor, 12600);
  EXPECT_EQ(run(port + "selftest 2 --station bench-8").first, 0);

  const auto [status, listing] = run("history --json");
  ASSERT_EQ(status, 0) << listing;
  std::vector<nlohmann::json> runs;
  std::istringstream lines(listing);
  // The listing holds one JSON object per line, not one array, so each line is parsed by itself.
  for (std::string line; std::getline(lines, line);) runs.push_back(nlohmann::json::parse(line));
  ASSERT_EQ(runs.size(), 2u) << listing;
  EXPECT_EQ(runs[0]["verdict"], "PASS") << "newest first";
  EXPECT_EQ(runs[0]["station"], "bench-8");
  EXPECT_EQ(runs[1]["verdict"], "FAIL");
  EXPECT_EQ(runs[1]["station"], "bench-7");
  EXPECT_EQ(runs[1]["operator"], "ana");
  EXPECT_EQ(runs[1]["hub"], kHub);
  EXPECT_EQ(runs[1]["failedChecks"], 1);
  EXPECT_TRUE(std::filesystem::exists(localFile()));

  const std::string failed = runs[1]["id"];
  // The first eight characters of the id are enough to find the run.
  const auto [shown, report] = run("history show " + failed.substr(0, 8));
  EXPECT_EQ(shown, 0) << report;
  EXPECT_THAT(report, HasSubstr("Run:       " + failed));
  EXPECT_THAT(report, HasSubstr("FAIL    battery                 9000 mV"));
  EXPECT_THAT(report, HasSubstr("Verdict: FAIL (hub 2:"));
  const auto [json, record] = run("history show " + failed + " --json");
  EXPECT_EQ(nlohmann::json::parse(record)["checks"][3]["values"][0]["value"], 9000);

  EXPECT_EQ(run("history show " + failed + " --html " + folder + "/run.html").first, 0);
  EXPECT_THAT(contentsOf(folder + "/run.html"), HasSubstr("<h1>Self-test of hub 2</h1>"));
  EXPECT_EQ(run("history report --html " + folder + "/history.html").first, 0);
  const std::string page = contentsOf(folder + "/history.html");
  EXPECT_THAT(page, HasSubstr("<h2>battery over time</h2>"));
  EXPECT_THAT(page, HasSubstr("<title>(no bridge serial) hub 2</title>"));

  const auto [csv, table] = run("history --csv --verdict FAIL");
  EXPECT_THAT(table, testing::StartsWith("id,started_at,station,operator,bridge_serial,"));
  // Two line ends are the header and the single failed run; the passing run is filtered out.
  EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 2) << table;
  EXPECT_EQ(run("history show ffffffff").first, 1);
}

TEST_F(NuvctlHistory, AnInterruptedRunIsKeptAsInterrupted) {
  sim::SimulatedChain chain(oneHub());
  Shell selftest(nuvctl() + "--port " + chain.ptyPath() + " selftest 2 --motors",
                 folder + "/selftest");
  // Waiting for the first servo's result makes sure that the signal lands after the run has begun
  // and has checks to keep.
  ASSERT_TRUE(eventually([&] {
    return selftest.output().find("PASS    servo 0") != std::string::npos;
  })) << selftest.output();
  ::kill(selftest.pid(), SIGINT);
  EXPECT_EQ(selftest.finish(60s), 1) << selftest.output();
  // The store is read only after the process has ended, by which time the interrupted run must
  // have been written.
  const auto runs = HistoryStore(localFile()).list({});
  ASSERT_EQ(runs.size(), 1u) << selftest.output();
  EXPECT_EQ(runs[0].verdict, "INCOMPLETE");
  EXPECT_EQ(runs[0].endedBy, "interrupt");
  EXPECT_THAT(run("history").second, HasSubstr("INTERRUPTED"));
}

// Four loops of 25 self-tests write to one database at the same time, so 100 runs with distinct
// ids must result, 25 for each station.
TEST_F(NuvctlHistory, FourBenchesAtOnceStoreEveryRunOnce) {
  test::PostgresServer server;
  if (server.unavailable()) GTEST_SKIP() << *server.unavailable();
  const std::string url = server.freshDatabase();
  constexpr int kBenches = 4, kRunsEach = 25;
  // Declared before the benches and therefore destroyed after them: a bench still running is
  // killed while its simulated port exists.
  std::vector<std::unique_ptr<sim::SimulatedChain>> chains;
  std::vector<std::unique_ptr<Shell>> benches;
  for (int bench = 0; bench < kBenches; ++bench) {
    chains.push_back(std::make_unique<sim::SimulatedChain>(oneHub()));
    const std::string one = nuvctl() + "--port " + chains.back()->ptyPath() + " selftest 2 --db '" +
                            url + "' --station bench-" + std::to_string(bench);
    // With set -e the first failing self-test ends the loop with its status; otherwise only the
    // last run's status would show. Standard output is dropped, which leaves the error output in
    // the bench's file for the failure message.
    benches.push_back(std::make_unique<Shell>("set -e; for k in $(seq " +
                                                  std::to_string(kRunsEach) + "); do (" + one +
                                                  " >/dev/null); done",
                                              folder + "/bench-" + std::to_string(bench)));
  }
  // All four benches have been started before the first is waited for, so they do overlap.
  for (auto& bench : benches) EXPECT_EQ(bench->finish(300s), 0) << bench->output();

  HistoryStore store(url);
  const auto runs = store.list({});
  EXPECT_EQ(runs.size(), static_cast<std::size_t>(kBenches * kRunsEach));
  std::set<std::string> ids;
  std::map<std::string, int> perBench;
  for (const auto& r : runs) {
    ids.insert(r.id);
    ++perBench[r.station];
  }
  // The set drops duplicates, so equal sizes mean that no id occurs twice.
  EXPECT_EQ(ids.size(), runs.size());
  for (int bench = 0; bench < kBenches; ++bench) {
    EXPECT_EQ(perBench["bench-" + std::to_string(bench)], kRunsEach);
  }
  // A run that could not reach the server would have gone to the outbox in the local file and
  // created it.
  EXPECT_FALSE(std::filesystem::exists(localFile())) << "nothing had to wait";
}

TEST_F(NuvctlHistory, RunsWhileTheServerIsAwayArriveOnceItIsBack) {
  // Its own server, because stopping a shared one would disturb other tests.
  test::PostgresServer server(/*own=*/true);
  if (server.unavailable()) GTEST_SKIP() << *server.unavailable();
  const std::string url = server.freshDatabase();
  constexpr int kRuns = 20;
  sim::SimulatedChain chain(oneHub());
  // There is no set -e here, so the series goes on whatever a single run returns, and its exit
  // status is that of the last run.
  Shell series("for k in $(seq " + std::to_string(kRuns) + "); do (" + nuvctl() + "--port " +
                   chain.ptyPath() + " selftest 2 --db '" + url + "' >/dev/null); done",
               folder + "/series");
  // An unreachable server counts as -1, which keeps the polling below going instead of ending the
  // test with an exception.
  const auto stored = [&] {
    try {
      return HistoryStore(url).runCount();
    } catch (const std::exception&) {
      return -1LL;
    }
  };
  const auto waiting = [&] {
    try {
      return HistoryStore(localFile()).waiting().size();
    } catch (const std::exception&) {
      return std::size_t{0};
    }
  };
  // Four runs must arrive before the stop and three must wait before the restart, so the 20 runs
  // cover both cases. At least seven are then done, leaving at most 13 to meet the server after
  // its return.
  ASSERT_TRUE(eventually([&] { return stored() >= 4; })) << series.output();
  server.stop();
  ASSERT_TRUE(eventually([&] { return waiting() >= 3; })) << series.output();
  server.start();
  EXPECT_EQ(series.finish(300s), 0) << series.output();
  EXPECT_THAT(series.output(), HasSubstr("waits in the outbox of " + localFile()));
  EXPECT_THAT(series.output(), testing::Not(HasSubstr("nuv-test"))) << "no password shown";

  // Uploads whatever the series itself left in the outbox, so that the counts below are final.
  const auto [status, synced] = run("history sync --db '" + url + "'");
  EXPECT_EQ(status, 0) << synced;
  EXPECT_THAT(synced, HasSubstr("0 still waiting"));
  // Fewer than 20 would mean a lost run, more a run uploaded twice.
  EXPECT_EQ(stored(), kRuns) << "every run once";
  EXPECT_EQ(waiting(), 0u);
}

// Listing a server's runs says how many of this bench's runs still wait for that server in the
// local outbox; listing creates no local database.
TEST_F(NuvctlHistory, AServersListingNamesTheRunsWaitingForIt) {
  test::PostgresServer server;
  if (server.unavailable()) GTEST_SKIP() << *server.unavailable();
  const std::string url = server.freshDatabase();
  const auto listed = run("history --db '" + url + "'");
  EXPECT_EQ(listed.first, 0) << listed.second;
  EXPECT_THAT(listed.second, testing::Not(HasSubstr("outbox")));
  EXPECT_FALSE(std::filesystem::exists(localFile())) << "listing made a local database";

  {
    HistoryStore local(localFile());
    for (const char* verdict : {"PASS", "FAIL"}) {
      local.keepForLater(test::sampleRun("DQ0042", 2, "2026-12-14T09:30:00Z", verdict, 12000), url);
    }
    local.keepForLater(test::sampleRun("DQ0042", 2, "2026-12-14T09:40:00Z", "PASS", 12000),
                       "postgresql://bench@elsewhere/nuv");
  }
  const auto [status, output] = run("history --db '" + url + "'");
  EXPECT_EQ(status, 0) << output;
  EXPECT_THAT(output, HasSubstr("0 runs in " + shownUrl(url) +
                                "\n"
                                "2 runs wait in this bench's outbox for this server (" +
                                localFile() + "): `nuvctl history sync` uploads them"));
}

}  // namespace
}  // namespace nuv::history
