// nuvctl history: the self-test runs kept in the history database.

#include <cstdio>
#include <iostream>
#include <memory>
#include <system_error>

#include "history/DatabaseUrl.h"
#include "history/HistoryError.h"
#include "history/HistoryReport.h"
#include "history/HistoryStore.h"
#include "history/RunKeeper.h"
#include "selftest/ReportHtml.h"
#include "selftest/ReportTable.h"
#include "tools/ExitStatus.h"
#include "tools/nuvctl/Commands.h"
#include "tools/nuvctl/ReplacedFile.h"

namespace nuv::ctl {
namespace {

using history::HistoryStore;

// Holds what the options of history and its subcommands parse into. One instance serves them all,
// so show and report both put their --html path in htmlFile.
struct HistoryArguments {
  std::optional<std::string> db;
  history::RunFilter filter;
  bool json = false;
  bool csv = false;
  std::string run;
  std::string htmlFile;
  std::string measurement = "battery";
};

// A CSV field, quoted when it must be (RFC 4180).
std::string csvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  // Doubles each quote inside the field, so 5" arm leaves as "5"" arm".
  for (const char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

// "AB12CD/5", or "5" through a port without a USB serial number.
std::string hubText(const std::string& bridgeSerial, int address) {
  return bridgeSerial.empty() ? std::to_string(address)
                              : bridgeSerial + "/" + std::to_string(address);
}

// "1 run", "2 runs".
std::string runsText(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " run" : " runs");
}

// Both the constructor and commit() sit inside the try, so a system error from either becomes a
// Failure that names the path and carries status 1.
void writeFile(const std::string& path, const std::string& text) {
  try {
    ReplacedFile file(path);
    file.commit(text);
  } catch (const std::system_error& error) {
    throw Failure(tools::kFailed, "cannot write " + path + ": " + error.what());
  }
}

// "2 runs wait in this bench's outbox for this server (FILE): ...", when runs of this bench
// wait for the server of `url`; a local database that cannot be read is named on stderr.
void printWaiting(const std::string& url) {
  if (!history::isPostgresUrl(url)) return;
  const std::string local = history::defaultDatabasePath();
  // A failure here is only reported, not passed on: the listing has already been printed, and an
  // unreadable outbox does not change its exit status.
  try {
    const auto waiting = static_cast<std::size_t>(history::waitingFor(url, local));
    if (waiting == 0) return;
    std::printf(
        "%s %s in this bench's outbox for this server (%s): `nuvctl history sync` "
        "uploads them\n",
        runsText(waiting).c_str(), waiting == 1 ? "waits" : "wait", local.c_str());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "nuvctl: the outbox of this bench cannot be read: %s\n", error.what());
  }
}

// Prints the runs that pass the filter in one of three forms. CSV is tested first, so it wins when
// the global JSON option is set together with --csv; excludes() bars only the subcommand's own
// --json. The CSV and JSON forms return before the summary and the outbox note, which keeps those
// lines out of output meant for other programs.
int listRuns(const HistoryArguments& arguments, bool json) {
  const std::string url = history::chosenDatabase(arguments.db);
  const HistoryStore store(url);
  const auto runs = store.list(arguments.filter);
  if (arguments.csv) {
    std::cout << "id,started_at,station,operator,bridge_serial,hub_address,firmware,verdict,"
                 "ended_by,failed_checks\n";
    for (const auto& r : runs) {
      std::cout << csvField(r.id) << ',' << csvField(r.startedAt) << ',' << csvField(r.station)
                << ',' << csvField(r.operatorName) << ',' << csvField(r.bridgeSerial) << ','
                << r.hubAddress << ',' << csvField(r.firmware) << ',' << r.verdict << ','
                << csvField(r.endedBy) << ',' << r.failedChecks << '\n';
    }
    return tools::kOk;
  }
  if (json) {
    // Each run is a separate object on its own line, not an element of an array, so the output can
    // be read line by line; no runs means no output.
    for (const auto& r : runs) {
      std::cout << nlohmann::ordered_json{{"id", r.id},
                                          {"startedAt", r.startedAt},
                                          {"station", r.station},
                                          {"operator", r.operatorName},
                                          {"bridgeSerial", r.bridgeSerial},
                                          {"hub", r.hubAddress},
                                          {"firmware", r.firmware},
                                          {"verdict", r.verdict},
                                          {"endedBy", r.endedBy},
                                          {"failedChecks", r.failedChecks}}
                       .dump()
                << '\n';
    }
    return tools::kOk;
  }
  std::printf("%-36s  %-20s  %-14s  %-10s  %-6s  %s\n", "RUN", "STARTED", "HUB", "VERDICT",
              "FAILED", "STATION/OPERATOR");
  for (const auto& r : runs) {
    // Only this table shows INTERRUPTED; CSV and JSON give the stored verdict and endedBy as
    // separate values.
    const std::string verdict = r.endedBy == history::kEndedByInterrupt ? "INTERRUPTED" : r.verdict;
    std::printf("%-36s  %-20s  %-14s  %-10s  %-6d  %s/%s\n", r.id.c_str(), r.startedAt.c_str(),
                hubText(r.bridgeSerial, r.hubAddress).c_str(), verdict.c_str(), r.failedChecks,
                r.station.c_str(), r.operatorName.c_str());
  }
  std::printf("%s in %s\n", runsText(runs.size()).c_str(), store.database().name().c_str());
  printWaiting(url);
  return tools::kOk;
}

// Loads one run and writes it in a single form: an HTML file if one was named, else JSON, else
// text. With --html and --json together only the page is written, and nothing goes to standard
// output.
int showRun(const HistoryArguments& arguments, bool json) {
  const HistoryStore store(history::chosenDatabase(arguments.db));
  const auto record = store.load(arguments.run);
  if (!record) {
    throw Failure(tools::kFailed, "no run " + arguments.run +
                                      " (or more than one starting so) in " +
                                      store.database().name());
  }
  if (!arguments.htmlFile.empty()) {
    writeFile(arguments.htmlFile, selftest::reportHtml(history::reportOf(*record)));
    return tools::kOk;
  }
  if (json) {
    std::cout << history::recordJson(*record).dump() << std::endl;
    return tools::kOk;
  }
  std::cout << "Run:       " << record->id << "\n"
            << "Started:   " << record->startedAt << "\n"
            << "Ended:     " << record->endedAt
            << (record->endedBy.empty() ? "" : " (by " + record->endedBy + ")") << "\n"
            << "Station:   " << record->station << "\n"
            << "Operator:  " << record->operatorName << "\n"
            << "Software:  " << record->software << "\n"
            << "Hub:       " << record->hubAddress << " through bridge "
            << (record->bridgeSerial.empty() ? "(no USB serial number)" : record->bridgeSerial)
            << "\n"
            << "Limits:    " << record->limits << "\n\n"
            << selftest::reportTable(history::reportOf(*record));
  return tools::kOk;
}

// The two databases have fixed roles: the chosen URL is the target and the local default path is
// the source. A chosen local file is therefore refused as a usage error before the sync starts.
int syncRuns(const HistoryArguments& arguments) {
  const std::string url = history::chosenDatabase(arguments.db);
  if (!history::isPostgresUrl(url)) {
    throw Failure(tools::kUsage,
                  "history sync uploads to a PostgreSQL server: name it with --db or " +
                      std::string(history::kDatabaseVariable) + " (" + url + " is a local file)");
  }
  const auto synced = history::syncOutbox(url, history::defaultDatabasePath());
  std::cout << "uploaded " << runsText(static_cast<std::size_t>(synced.uploaded)) << " to "
            << history::urlWithoutPassword(url) << "; " << synced.waiting << " still waiting"
            << std::endl;
  // A sync that uploaded some runs still counts as failed while others wait: 3 uploaded with 1
  // left gives status 1, and 0 uploaded with none left gives 0.
  return synced.waiting == 0 ? tools::kOk : tools::kFailed;
}

// Takes only since from the filter, so a hub, address or verdict does not narrow the page. The
// page is built in full before writeFile() runs, so an error while reading the history leaves an
// existing file alone.
int writeReport(const HistoryArguments& arguments) {
  const HistoryStore store(history::chosenDatabase(arguments.db));
  history::HistoryReportOptions options;
  options.since = arguments.filter.since;
  // Yields a check and a quantity, such as motor 0 and motor_current, which tie() assigns to the
  // two options.
  std::tie(options.check, options.quantity) =
      history::measurementNamed(store, arguments.measurement);
  writeFile(arguments.htmlFile, history::historyHtml(store, options));
  return tools::kOk;
}

// Runs `work`, turning a history failure into nuvctl's failure.
Action historyAction(std::function<int()> work) {
  // The wrapper owns the work because it is called after the function that made it has returned.
  // Only a HistoryError is converted; a Failure thrown inside, such as the usage error of
  // syncRuns(), keeps its own status.
  return [work = std::move(work)] {
    try {
      return work();
    } catch (const history::HistoryError& error) {
      throw Failure(tools::kFailed, error.what());
    }
  };
}

}  // namespace

// The parser writes straight into db, so the variable must outlive the parse. It stays empty when
// --db is absent, which lets chosenDatabase() tell a given URL from none.
void addDatabaseOption(CLI::App& command, std::optional<std::string>& db) {
  command
      .add_option("--db", db,
                  "History database: a postgresql:// URL (password from the URL, PGPASSWORD or "
                  "~/.pgpass; never shown) or an SQLite file. Default: $" +
                      std::string(history::kDatabaseVariable) + ", else " +
                      "$XDG_DATA_HOME/nuv-hub-interface/history.sqlite")
      ->type_name("URL");
}

// Registers history with its show, sync and report subcommands. The callbacks only choose the
// action; the database is not used until the caller runs it. The listing and show actions refer to
// the global options, so these must live until then.
void addHistoryCommand(CLI::App& app, const GlobalOptions& options, Action& action) {
  // The callbacks and actions copy this pointer, which keeps the fields alive after this function
  // returns; the options registered below hold bare references to those fields.
  auto arguments = std::make_shared<HistoryArguments>();
  auto* command = app.add_subcommand(
      "history", "List the self-test runs kept in the history database, newest first");
  command->footer(
      "Every `nuvctl selftest` and every self-test of the console is kept. A run for a "
      "PostgreSQL server that cannot be reached waits in the local database's outbox until "
      "the next run or `nuvctl history sync` uploads it; listing a server's runs says how many "
      "wait for it.\n"
      "Exit status: 0 done, 1 the database cannot be used or a run is unknown, 2 bad command "
      "line.");
  // Zero subcommands are allowed because plain history is the listing.
  command->require_subcommand(0, 1);
  addDatabaseOption(*command, arguments->db);
  command
      ->add_option("--hub", arguments->filter.bridgeSerial,
                   "Only runs through the hub bridge of this USB serial number")
      ->type_name("SERIAL");
  command->add_option("--address", arguments->filter.hubAddress, "Only runs of this hub address")
      ->check(CLI::Range(1, 254))
      ->type_name("A");
  command
      ->add_option("--since", arguments->filter.since,
                   "Only runs from this UTC date (2024-05-17) or time on")
      ->type_name("DATE");
  command->add_option("--verdict", arguments->filter.verdict, "Only runs with this verdict")
      ->check(CLI::IsMember({"PASS", "FAIL", "INCOMPLETE"}));
  auto* json = command->add_flag("--json", arguments->json, "One JSON record per run");
  command->add_flag("--csv", arguments->csv, "CSV with a header line")->excludes(json);
  command->callback([&, command, arguments] {
    // This callback also runs when a subcommand was named, and without the test it would replace
    // that subcommand's action with the listing.
    if (command->get_subcommands().empty()) {
      action = historyAction(
          [&options, arguments] { return listRuns(*arguments, options.json || arguments->json); });
    }
  });

  auto* show = command->add_subcommand("show", "Print one run's report, or write it as HTML");
  // Options that show does not know go up to history, so --db and --json may also follow the
  // subcommand: history show ID --json works like history --json show ID.
  show->fallthrough();
  show->add_option("RUN", arguments->run, "The run's id, or its first characters (at least 4)")
      ->required();
  show->add_option("--html", arguments->htmlFile, "Write the report to FILE as a page")
      ->type_name("FILE");
  show->callback([&, arguments] {
    action = historyAction(
        [&options, arguments] { return showRun(*arguments, options.json || arguments->json); });
  });

  auto* sync = command->add_subcommand(
      "sync", "Upload the runs waiting in the local outbox to the PostgreSQL server of --db");
  sync->fallthrough();
  sync->callback(
      [&, arguments] { action = historyAction([arguments] { return syncRuns(*arguments); }); });

  auto* report = command->add_subcommand(
      "report",
      "Write the history as a self-contained HTML page: runs and yield per day, failing "
      "checks ranked, and one measurement over time per hub with its limits");
  report->fallthrough();
  // Fills the same field as the --html of show, but is required here because a report has no
  // printed form.
  report->add_option("--html", arguments->htmlFile, "The page to write")
      ->type_name("FILE")
      ->required();
  report
      ->add_option("--measurement", arguments->measurement,
                   "The measurement to plot: a check with one (battery, 5 V monitor, "
                   "controller temperature, IMU) or CHECK/QUANTITY (\"motor 0/motor_current\")")
      ->capture_default_str();
  report->callback(
      [&, arguments] { action = historyAction([arguments] { return writeReport(*arguments); }); });
}

}  // namespace nuv::ctl
