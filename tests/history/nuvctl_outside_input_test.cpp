// nuvctl's self-tests and history commands fed what a hostile or unlucky bench gives them:
// bytes that are not text, control characters, passwords in every form of URL, mistyped
// schemes, databases that would lose the run, and histories that cannot take it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>

#include "history/DatabaseUrl.h"
#include "history/HistoryStore.h"
#include "history/OutsideText.h"
#include "tests/history/NuvctlFixture.h"
#include "tests/history/TestDatabases.h"

namespace nuv::history {
namespace {

using namespace std::chrono_literals;
using test::contentsOf;
using test::kHub;
using test::oneHub;
using testing::HasSubstr;
using testing::Not;

const std::string kFFFD(kReplacement);

// `text` as one word of a shell command.
std::string quoted(const std::string& text) {
  return "'" + std::regex_replace(text, std::regex("'"), "'\\''") + "'";
}

std::vector<nlohmann::json> jsonLines(const std::string& output) {
  std::vector<nlohmann::json> lines;
  std::istringstream stream(output);
  for (std::string line; std::getline(stream, line);) {
    if (!line.empty() && line.front() == '{') lines.push_back(nlohmann::json::parse(line));
  }
  return lines;
}

int modeOf(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 ? static_cast<int>(status.st_mode & 07777) : -1;
}

class NuvctlOutsideInput : public test::NuvctlHistory {
 protected:
  // The URL of a fresh database on the test server; "" when there is none (the case skips).
  std::string serverDatabase() {
    if (!server_) server_ = std::make_unique<test::PostgresServer>();
    return server_->unavailable() ? "" : server_->freshDatabase();
  }
  // Runs nuvctl in `folder` (its working folder); its exit status and output.
  std::pair<int, std::string> runIn(const std::string& cwd, const std::string& arguments) {
    test::Shell shell("cd " + quoted(cwd) + " && " + nuvctl() + arguments,
                      folder + "/in-" + std::to_string(ins_++));
    const int status = shell.finish(120s);
    return {status, shell.output()};
  }
  // An empty folder of this test's.
  std::string emptyFolder(const std::string& name) {
    const std::string path = folder + "/" + name;
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    return path;
  }

 private:
  std::unique_ptr<test::PostgresServer> server_;
  int ins_ = 0;
};

// Bytes that are not UTF-8 (from --station, from the hub's version) and control characters
// (from --operator) neither end nuvctl nor lose the run: every output has them replaced by
// U+FFFD, and the terminal sees the control characters escaped, not a faked row.
TEST_F(NuvctlOutsideInput, TextThatIsNotUtf8OrSteersTheTerminalIsKeptAsData) {
  for (const bool onServer : {false, true}) {
    SCOPED_TRACE(onServer ? "PostgreSQL" : "SQLite");
    const std::string db = onServer ? serverDatabase() : folder + "/runs-" + "sqlite.sqlite";
    if (db.empty()) continue;
    auto hubs = oneHub();
    hubs[0].version = "Hub caf\xe9 1.0";
    sim::SimulatedChain chain(hubs);
    const auto [status, output] =
        run("--json --port " + chain.ptyPath() + " selftest 2 --db " + quoted(db) + " --station " +
            quoted("caf\xe9") + " --operator " + quoted("\x1b[2Jana\nFAKE ROW"));
    EXPECT_EQ(status, 0) << output;
    const auto report = jsonLines(output);
    ASSERT_EQ(report.size(), 1u) << output;
    EXPECT_FALSE(report[0].contains("kept")) << "a kept run's report is as it always was";
    EXPECT_EQ(report[0]["checks"][0]["measured"], "Hub caf" + kFFFD + " 1.0");

    const auto [listed, listing] = run("history --json --db " + quoted(db));
    ASSERT_EQ(listed, 0) << listing;
    const auto runs = jsonLines(listing);
    ASSERT_EQ(runs.size(), 1u) << listing;
    EXPECT_EQ(runs[0]["station"], "caf" + kFFFD);
    EXPECT_EQ(runs[0]["operator"], "\x1b[2Jana\nFAKE ROW") << "JSON escapes it itself";
    EXPECT_EQ(runs[0]["firmware"], "Hub caf" + kFFFD + " 1.0");
    const std::string id = runs[0]["id"];
    const auto [shown, record] = run("history show " + id + " --json --db " + quoted(db));
    ASSERT_EQ(shown, 0) << record;
    EXPECT_EQ(nlohmann::json::parse(record)["station"], "caf" + kFFFD);

    const auto [tabled, table] = run("history --db " + quoted(db));
    EXPECT_EQ(tabled, 0) << table;
    EXPECT_THAT(table, HasSubstr("caf" + kFFFD + "/\\x1b[2Jana\\nFAKE ROW"));
    EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 3) << "header, the run, the count";
    const auto [reported, page] = run("history show " + id + " --db " + quoted(db));
    EXPECT_EQ(reported, 0) << page;
    EXPECT_THAT(page, Not(HasSubstr("\x1b"))) << page;
    EXPECT_THAT(page, HasSubstr("Operator:  \\x1b[2Jana\\nFAKE ROW\n"));
    EXPECT_EQ(
        run("history show " + id + " --db " + quoted(db) + " --html " + folder + "/r.html").first,
        0);
    EXPECT_THAT(contentsOf(folder + "/r.html"), HasSubstr("Hub caf" + kFFFD + " 1.0"));
  }
}

// An outbox row that cannot be read holds up no later run and no sync of the others; it is
// listed, sync fails while it waits, and it can be dropped. Another spelling of the server's
// URL finds the runs that wait for it.
TEST_F(NuvctlOutsideInput, TheOutboxIsListedAndAnUnreadableRunCanBeDropped) {
  const std::string url = serverDatabase();
  if (url.empty()) GTEST_SKIP() << "no PostgreSQL server";
  {
    HistoryStore local(localFile());
    local.keepForLater(test::sampleRun("DQ1", 2, "2024-05-17T14:00:00Z", "PASS", 12000), url);
    local.database().execute("INSERT INTO outbox (run_id, target, record) VALUES ('broken', '" +
                             addressOf(url).server + "', '{\"id\": ')");
  }
  sim::SimulatedChain chain(oneHub());
  const auto [status, output] =
      run("--port " + chain.ptyPath() + " selftest 2 --db " + quoted(url));
  EXPECT_EQ(status, 0) << output;
  EXPECT_THAT(output, HasSubstr("1 earlier run(s) still wait in the outbox"));
  EXPECT_EQ(HistoryStore(url).runCount(), 2) << "the new run and the readable one";

  const auto [listed, listing] = run("history outbox");
  EXPECT_EQ(listed, 0) << listing;
  EXPECT_THAT(listing, HasSubstr("broken"));
  EXPECT_THAT(listing, HasSubstr("cannot be read"));
  EXPECT_THAT(listing, HasSubstr(addressOf(url).server));
  EXPECT_THAT(listing, Not(HasSubstr("nuv-test")));
  const std::string respelt =
      "host=" + std::regex_replace(url, std::regex(".*host=([^&]+).*"), "$1") +
      " port=54329 user=nuv password=nuv-test dbname=" +
      std::regex_replace(url, std::regex(".*@/([^?]+).*"), "$1");
  const auto [synced, sync] = run("history sync --db " + quoted(respelt));
  EXPECT_EQ(synced, 1) << "a run still waits: " << sync;
  EXPECT_THAT(sync, HasSubstr("1 still waiting"));
  EXPECT_EQ(run("history outbox --drop broke").first, 1) << "only a whole id drops a run";
  EXPECT_EQ(run("history outbox --drop broken").first, 0);
  const auto [cleared, done] = run("history sync --db " + quoted(respelt));
  EXPECT_EQ(cleared, 0) << done;
  EXPECT_THAT(done, HasSubstr("uploaded 0 new runs"));
  EXPECT_TRUE(jsonLines(run("history outbox --json").second).empty());
}

// The password is in no output and in no file, whichever way the URL gives it and whatever
// libpq's own texts quote of it.
TEST_F(NuvctlOutsideInput, ThePasswordIsShownAndStoredNowhere) {
  const std::string url = serverDatabase();
  if (url.empty()) GTEST_SKIP() << "no PostgreSQL server";
  const std::string host = std::regex_replace(url, std::regex(".*host=([^&]+).*"), "$1");
  const std::string database = std::regex_replace(url, std::regex(".*@/([^?]+).*"), "$1");
  const std::string socket = "?host=" + host + "&port=54329";
  struct Case {
    std::string url;
    int status;  // 0: the run waits in the outbox (a wrong password); 2: refused
  };
  const Case cases[] = {
      {"postgresql://nuv:pw?SECRET@/" + database + socket, 0},
      {"postgresql://nuv@/" + database + socket + "&password=SECRET", 0},
      {"host=" + host + " port=54329 dbname=" + database + " user=nuv password=SECRET", 0},
      {"postgresql://nuv:pw%zzSECRET@/" + database + socket, 2},
      {"postgresql://nuv:SECRET@[::1/" + database, 2},
  };
  sim::SimulatedChain chain(oneHub());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const auto [status, output] =
        run("--port " + chain.ptyPath() + " selftest 2 --db " + quoted(c.url));
    EXPECT_EQ(status, c.status) << output;
    EXPECT_THAT(output, Not(HasSubstr("SECRET")));
    EXPECT_THAT(output, HasSubstr("***"));
    EXPECT_THAT(run("history --db " + quoted(c.url)).second, Not(HasSubstr("SECRET")));
    EXPECT_THAT(run("history sync --db " + quoted(c.url)).second, Not(HasSubstr("SECRET")));
  }
  EXPECT_THAT(run("history outbox").second, Not(HasSubstr("SECRET")));
  EXPECT_THAT(contentsOf(localFile()), Not(HasSubstr("SECRET")));
  EXPECT_EQ(jsonLines(run("history outbox --json").second).size(), 3u);
}

// A scheme in capitals and libpq's key=value form reach the server; a mistyped scheme is
// refused: none of them becomes a file named after the URL.
TEST_F(NuvctlOutsideInput, AMistypedSchemeIsRefusedAndMakesNoFile) {
  const std::string url = serverDatabase();
  if (url.empty()) GTEST_SKIP() << "no PostgreSQL server";
  const std::string host = std::regex_replace(url, std::regex(".*host=([^&]+).*"), "$1");
  const std::string database = std::regex_replace(url, std::regex(".*@/([^?]+).*"), "$1");
  const std::pair<std::string, int> cases[] = {
      {"POSTGRESQL" + url.substr(std::string("postgresql").size()), 0},
      {"host=" + host + " port=54329 user=nuv password=nuv-test dbname=" + database, 0},
      {"postgressql://owner:SECRET@db.lab/hist", 2},
      {"postgresql:/owner:SECRET@db.lab/hist", 2},
      {"hots=db.lab user=owner password=SECRET dbname=hist", 2},
  };
  sim::SimulatedChain chain(oneHub());
  long long stored = 0;
  for (const auto& [given, expected] : cases) {
    SCOPED_TRACE(given);
    const std::string cwd = emptyFolder("cwd");
    const auto [status, output] =
        runIn(cwd, "--port " + chain.ptyPath() + " selftest 2 --db " + quoted(given));
    EXPECT_EQ(status, expected) << output;
    EXPECT_TRUE(std::filesystem::is_empty(cwd)) << "a file was made of the URL";
    EXPECT_THAT(output, Not(HasSubstr("SECRET")));
    if (expected == 0) {
      EXPECT_EQ(HistoryStore(url).runCount(), ++stored);
    } else {
      EXPECT_THAT(output, HasSubstr("cannot be used"));
    }
  }
  EXPECT_FALSE(std::filesystem::exists(localFile())) << "nothing had to wait";
}

// A database that would throw the run away (SQLite in memory, or its temporary database) is
// refused before the test runs.
TEST_F(NuvctlOutsideInput, ADatabaseThatWouldLoseTheRunIsRefusedBeforeTheTest) {
  sim::SimulatedChain chain(oneHub());
  for (const char* db : {"sqlite:", ":memory:", "sqlite::memory:", "file:h.sqlite?mode=memory",
                         "file::memory:?cache=shared"}) {
    SCOPED_TRACE(db);
    const std::string cwd = emptyFolder("cwd");
    const auto [status, output] =
        runIn(cwd, "--port " + chain.ptyPath() + " selftest 2 --db " + quoted(db));
    EXPECT_EQ(status, 2) << output;
    EXPECT_THAT(output, HasSubstr("cannot be used"));
    EXPECT_THAT(output, Not(HasSubstr("PASS"))) << "no test ran";
    EXPECT_TRUE(std::filesystem::is_empty(cwd));
  }
}

// A run that could be kept nowhere ends with exit status 4, and its JSON says so and why.
TEST_F(NuvctlOutsideInput, ARunKeptNowhereEndsWithAStatusOfItsOwn) {
  const std::string junk = folder + "/junk.sqlite";
  std::ofstream(junk) << std::string(4096, 'x');
  std::ofstream(folder + "/plain-file") << "not a folder";
  std::filesystem::create_symlink(folder + "/missing-folder/history.sqlite",
                                  folder + "/dangling.sqlite");
  const std::string server = serverDatabase();
  struct Case {
    const char* name;
    std::string db;
    std::string data;  // XDG_DATA_HOME, for the outbox
  };
  std::vector<Case> cases = {
      {"not a history", junk, folder + "/data"},
      {"a folder that cannot be made", folder + "/plain-file/history.sqlite", folder + "/data"},
      {"a dangling symbolic link", folder + "/dangling.sqlite", folder + "/data"},
  };
  if (!server.empty()) {
    cases.push_back({"a server with a wrong password and no outbox",
                     std::regex_replace(server, std::regex("nuv-test"), "n0t-it"),
                     folder + "/plain-file/data"});
  }
  sim::SimulatedChain chain(oneHub());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::Shell shell("XDG_DATA_HOME=" + quoted(c.data) + " " + NUVCTL_PATH + " --json --port " +
                          chain.ptyPath() + " selftest 2 --db " + quoted(c.db),
                      folder + "/kept-nowhere");
    EXPECT_EQ(shell.finish(120s), 4) << shell.output();
    EXPECT_THAT(shell.output(), HasSubstr("was not kept"));
    const auto report = jsonLines(shell.output());
    ASSERT_EQ(report.size(), 1u) << shell.output();
    EXPECT_EQ(report[0]["verdict"], "PASS") << "the hub's result is still told";
    EXPECT_EQ(report[0]["kept"], false);
    EXPECT_THAT(report[0]["notKeptReason"].get<std::string>(), Not(testing::IsEmpty()));
    EXPECT_THAT(shell.output(), Not(HasSubstr("n0t-it")));
  }
  EXPECT_EQ(std::string(4096, 'x'), contentsOf(junk)) << "left as it was";
}

// The history's file and folders are the user's alone; a history that may only be read is
// listed; CSV cells are never formulas; a run id has no wildcards.
TEST_F(NuvctlOutsideInput, TheFilesAreTheUsersAndAReadOnlyHistoryIsListed) {
  sim::SimulatedChain chain(oneHub());
  ASSERT_EQ(
      run("--port " + chain.ptyPath() + " selftest 2 --station " + quoted("=HYPERLINK(1)")).first,
      0);
  EXPECT_EQ(modeOf(localFile()), 0600);
  EXPECT_EQ(modeOf(folder + "/data/nuv-hub-interface"), 0700);
  EXPECT_EQ(modeOf(folder + "/data"), 0700);

  const auto [csv, table] = run("history --csv");
  EXPECT_THAT(table, HasSubstr(",'=HYPERLINK(1),")) << table;
  EXPECT_EQ(run("history show ____").first, 1);
  EXPECT_EQ(run("history show %%%%").first, 1);

  // A copy in a folder this user may read but not write.
  const std::string shelf = emptyFolder("shelf");
  std::filesystem::copy_file(localFile(), shelf + "/history.sqlite");
  ::chmod((shelf + "/history.sqlite").c_str(), 0644);
  std::string command = NUVCTL_PATH + std::string(" history --db ") + shelf + "/history.sqlite";
  if (::geteuid() == 0) {
    ::chmod(folder.c_str(), 0755);
    command = "runuser -u nobody -- " + command;
  } else {
    ::chmod(shelf.c_str(), 0555);
  }
  test::Shell reader(command, folder + "/reader");
  EXPECT_EQ(reader.finish(60s), 0) << reader.output();
  EXPECT_THAT(reader.output(), HasSubstr("1 run in " + shelf));
  ::chmod(shelf.c_str(), 0755);
}

}  // namespace
}  // namespace nuv::history
