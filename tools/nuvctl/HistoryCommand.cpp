// nuvctl history: the self-test runs kept in the history database.

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <system_error>

#include "history/DatabaseUrl.h"
#include "history/HistoryError.h"
#include "history/HistoryReport.h"
#include "history/HistoryStore.h"
#include "history/OutsideText.h"
#include "history/RunKeeper.h"
#include "selftest/ReportHtml.h"
#include "selftest/ReportTable.h"
#include "tools/ExitStatus.h"
#include "tools/nuvctl/Commands.h"
#include "tools/nuvctl/ReplacedFile.h"

namespace nuv::ctl {
namespace {

using history::HistoryStore;

// One object serves `history` and all its subcommands, so a field can have two users: htmlFile is
// optional for `show` and required for `report`. An empty htmlFile or drop means the option was
// not given.
struct HistoryArguments {
  std::optional<std::string> db;
  history::RunFilter filter;
  bool json = false;
  bool csv = false;
  std::string run;
  std::string htmlFile;
  std::string measurement = "battery";
  std::string drop;
};

using history::csvCell;

// Text of the database as the terminal shows it (history/OutsideText.h).
std::string shown(const std::string& text) {
  // Bytes that are not UTF-8 are replaced before control characters are escaped, so the escaping
  // works on valid text. Stored texts go through here before they reach the terminal; a line break
  // in one shows as \n and cannot break a table row.
  return history::terminalText(history::validText(text));
}

// "AB12CD/5", or "5" through a port without a USB serial number.
std::string hubText(const std::string& bridgeSerial, int address) {
  return bridgeSerial.empty() ? std::to_string(address)
                              : shown(bridgeSerial) + "/" + std::to_string(address);
}

// "1 run", "2 runs".
std::string runsText(std::size_t count) {
  // Zero takes the plural: "0 runs".
  return std::to_string(count) + (count == 1 ? " run" : " runs");
}

// The text is complete before the file is touched, and it is handed over in one commit. Only
// std::system_error is turned into a Failure here; other exceptions pass through.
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
  // Runs wait only for a server, so a listing from a local file ends here without a word.
  if (!history::isPostgresUrl(url)) return;
  const std::string local = history::defaultDatabasePath();
  try {
    const auto waiting = static_cast<std::size_t>(history::waitingFor(url, local));
    if (waiting == 0) return;
    // The verb follows the count: "1 run waits", "2 runs wait".
    std::printf(
        "%s %s in this bench's outbox for this server (%s): `nuvctl history sync` "
        "uploads them\n",
        runsText(waiting).c_str(), waiting == 1 ? "waits" : "wait", shown(local).c_str());
  } catch (const std::exception& error) {
    // Only a note: the listing is already printed and its exit status stays kOk.
    std::fprintf(stderr, "nuvctl: the outbox of this bench cannot be read: %s\n",
                 shown(error.what()).c_str());
  }
}

// Prints the filtered runs in one of three forms. CSV is tested before JSON, so it wins when JSON
// was asked for through the global options, which the exclusion between this command's own --csv
// and --json does not cover. The CSV and JSON forms return before the count and the outbox note,
// so their output holds nothing but records and, for CSV, the header.
int listRuns(const HistoryArguments& arguments, bool json) {
  const std::string url = history::chosenDatabase(arguments.db);
  const HistoryStore store(url);
  const auto runs = store.list(arguments.filter);
  if (arguments.csv) {
    std::cout << "id,started_at,station,operator,bridge_serial,hub_address,firmware,verdict,"
                 "ended_by,failed_checks\n";
    for (const auto& r : runs) {
      // Texts are written as CSV cells rather than through shown(), so no terminal escapes get
      // into the data. The column order must match the header line above.
      std::cout << csvCell(r.id) << ',' << csvCell(r.startedAt) << ',' << csvCell(r.station) << ','
                << csvCell(r.operatorName) << ',' << csvCell(r.bridgeSerial) << ',' << r.hubAddress
                << ',' << csvCell(r.firmware) << ',' << csvCell(r.verdict) << ','
                << csvCell(r.endedBy) << ',' << r.failedChecks << '\n';
    }
    return tools::kOk;
  }
  if (json) {
    for (const auto& r : runs) {
      // ordered_json keeps the keys in the order written here. dump() without an indent puts a
      // record on one line and escapes line breaks inside texts, so a reader can take one record
      // per line.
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
    // In the table an interrupted run shows INTERRUPTED whatever its verdict. CSV and JSON give
    // verdict and endedBy as separate fields instead.
    const std::string verdict = r.endedBy == history::kEndedByInterrupt ? "INTERRUPTED" : r.verdict;
    // The strings behind these c_str() calls are temporaries that live until printf returns;
    // storing such a pointer beforehand would leave it dangling.
    std::printf("%-36s  %-20s  %-14s  %-10s  %-6d  %s/%s\n", shown(r.id).c_str(),
                shown(r.startedAt).c_str(), hubText(r.bridgeSerial, r.hubAddress).c_str(),
                shown(verdict).c_str(), r.failedChecks, shown(r.station).c_str(),
                shown(r.operatorName).c_str());
  }
  std::printf("%s in %s\n", runsText(runs.size()).c_str(), shown(store.database().name()).c_str());
  printWaiting(url);
  return tools::kOk;
}

// The record with every text as the terminal shows it.
history::RunRecord terminalRecord(history::RunRecord r) {
  // `r` is a copy, so the caller's record keeps its stored texts. A text field added to RunRecord
  // has to be added to this list as well, or it reaches the terminal unescaped.
  for (auto* text : {&r.id, &r.startedAt, &r.endedAt, &r.station, &r.operatorName, &r.software,
                     &r.bridgeSerial, &r.firmware, &r.limits, &r.verdict, &r.endedBy}) {
    *text = shown(*text);
  }
  for (auto& check : r.checks) {
    for (auto* text : {&check.name, &check.measured, &check.limits, &check.detail}) {
      *text = shown(*text);
    }
    for (auto& m : check.measurements) {
      m.quantity = shown(m.quantity);
      m.unit = shown(m.unit);
    }
  }
  return r;
}

// Prints one run as a page, as JSON or as text, in that order of precedence: with --html given, a
// JSON flag has no effect.
int showRun(const HistoryArguments& arguments, bool json) {
  const HistoryStore store(history::chosenDatabase(arguments.db));
  const auto record = store.load(arguments.run);
  // An unknown id and a beginning shared by several runs both come back empty, hence the wording
  // of the message.
  if (!record) {
    throw Failure(tools::kFailed, "no run " + shown(arguments.run) +
                                      " (or more than one starting so) in " +
                                      shown(store.database().name()));
  }
  if (!arguments.htmlFile.empty()) {
    // The page and the JSON below are made from the record as stored; the terminal's escapes would
    // show up in them as literal text.
    writeFile(arguments.htmlFile, selftest::reportHtml(history::reportOf(*record)));
    return tools::kOk;
  }
  if (json) {
    std::cout << history::recordJson(*record).dump() << std::endl;
    return tools::kOk;
  }
  // Every text is escaped once here, so the lines below print the fields directly. The table is
  // built from the same escaped copy.
  const history::RunRecord r = terminalRecord(*record);
  std::cout << "Run:       " << r.id << "\n"
            << "Started:   " << r.startedAt << "\n"
            << "Ended:     " << r.endedAt << (r.endedBy.empty() ? "" : " (by " + r.endedBy + ")")
            << "\n"
            << "Station:   " << r.station << "\n"
            << "Operator:  " << r.operatorName << "\n"
            << "Software:  " << r.software << "\n"
            << "Hub:       " << r.hubAddress << " through bridge "
            << (r.bridgeSerial.empty() ? "(no USB serial number)" : r.bridgeSerial) << "\n"
            << "Limits:    " << r.limits << "\n\n"
            << selftest::reportTable(history::reportOf(r));
  return tools::kOk;
}

// The PostgreSQL server of --db (or NUV_HISTORY_DB) for the commands of the outbox.
std::string serverUrl(const HistoryArguments& arguments, const char* command) {
  // Checked before any outbox work starts. For `sync` the message begins "history sync needs a
  // PostgreSQL server".
  const std::string url = history::chosenDatabase(arguments.db);
  if (!history::isPostgresUrl(url)) {
    throw Failure(tools::kUsage, std::string("history ") + command +
                                     " needs a PostgreSQL server: name it with --db or " +
                                     history::kDatabaseVariable + " (" + shown(url) +
                                     " is a local file)");
  }
  return url;
}

int syncRuns(const HistoryArguments& arguments) {
  const std::string url = serverUrl(arguments, "sync");
  const auto synced = history::syncOutbox(url, history::defaultDatabasePath());
  // Printed before the outcome is judged, so a partial upload is still reported. With 1 uploaded,
  // 0 present and 2 waiting, the line says "uploaded 1 new run" and "2 still waiting", and then
  // the command fails.
  std::cout << "uploaded " << synced.uploaded << " new " << (synced.uploaded == 1 ? "run" : "runs")
            << " to " << shown(history::shownUrl(url)) << ", " << synced.present
            << " the server had already; " << synced.waiting << " still waiting" << std::endl;
  if (synced.waiting == 0) return tools::kOk;
  throw Failure(tools::kFailed, runsText(static_cast<std::size_t>(synced.waiting)) +
                                    " still wait for this server: " + shown(synced.problem) +
                                    " (`nuvctl history outbox` lists them)");
}

// The runs of this bench's outbox: every one, or one dropped by --drop.
int outboxRuns(const HistoryArguments& arguments, bool json) {
  const std::string local = history::defaultDatabasePath();
  // Looked at before a store is made on that path. Without the file an empty outbox is a normal
  // answer to a listing, but --drop fails because its run cannot be there.
  if (!std::filesystem::exists(local)) {
    if (!arguments.drop.empty()) {
      throw Failure(tools::kFailed,
                    "no run " + shown(arguments.drop) + " waits in " + shown(local));
    }
    // JSON prints nothing at all here: no runs means no records, and a sentence would break a
    // parser.
    if (!json) std::printf("no run waits (there is no %s)\n", shown(local).c_str());
    return tools::kOk;
  }
  // Not const, unlike the stores of the other commands, because drop() changes the database.
  HistoryStore store(local);
  if (!arguments.drop.empty()) {
    // A false result means nothing was removed. Unlike `show`, which takes the first characters of
    // an id, this needs the whole id.
    if (!store.drop(arguments.drop)) {
      throw Failure(tools::kFailed,
                    "no run " + shown(arguments.drop) + " waits in " + shown(local) +
                        " (give its whole id, as `nuvctl history outbox` lists it)");
    }
    std::printf("run %s dropped from the outbox of %s; it is on no server\n",
                shown(arguments.drop).c_str(), shown(local).c_str());
    return tools::kOk;
  }
  const auto runs = store.waiting();
  if (json) {
    for (const auto& run : runs) {
      // `readable` is false when the entry has no usable record; the entry is still listed, so it
      // can be found and dropped by its id.
      std::cout << nlohmann::ordered_json{{"id", run.id},
                                          {"server", run.target},
                                          {"since", run.since},
                                          {"readable", run.record.has_value()},
                                          {"lastError", run.lastError}}
                       .dump()
                << '\n';
    }
    return tools::kOk;
  }
  std::printf("%-36s  %-20s  %s\n", "RUN", "WAITING SINCE", "SERVER / LAST ERROR");
  for (const auto& run : runs) {
    // A missing start of the wait is shown as "?" to keep the column filled.
    std::printf("%-36s  %-20s  %s\n", shown(run.id).c_str(),
                (run.since.empty() ? std::string("?") : shown(run.since)).c_str(),
                shown(run.target).c_str());
    if (!run.lastError.empty()) {
      // The two empty cells keep the column widths, so the error stands under the server it
      // belongs to, after 36 + 2 + 20 + 2 = 60 spaces.
      std::printf("%-36s  %-20s  %s\n", "", "", shown(run.lastError).c_str());
    }
  }
  std::printf("%s in the outbox of %s\n", runsText(runs.size()).c_str(), shown(local).c_str());
  return tools::kOk;
}

// Builds the history page from the store. Of the run filter only `since` is carried into the
// report's options.
int writeReport(const HistoryArguments& arguments) {
  const HistoryStore store(history::chosenDatabase(arguments.db));
  history::HistoryReportOptions options;
  options.since = arguments.filter.since;
  // The measurement's name is resolved against the store into a check and a quantity. std::tie
  // assigns them by position, so their order must match the result of measurementNamed.
  std::tie(options.check, options.quantity) =
      history::measurementNamed(store, arguments.measurement);
  // The page is built in full before writeFile is entered, so a history error while building it
  // leaves an existing file as it was.
  writeFile(arguments.htmlFile, history::historyHtml(store, options));
  return tools::kOk;
}

// Runs `work`, turning a history failure into nuvctl's failure.
Action historyAction(std::function<int()> work) {
  // The wrapper works when the action runs, not while the command line is parsed. A bad database
  // URL counts as a usage error and every other history error as a failed command. A Failure
  // thrown by `work` itself is not caught here and keeps its own status.
  return [work = std::move(work)] {
    try {
      return work();
    } catch (const history::HistoryError& error) {
      throw Failure(
          error.kind() == history::HistoryError::Kind::BadUrl ? tools::kUsage : tools::kFailed,
          shown(error.what()));
    }
  };
}

}  // namespace

void addDatabaseOption(CLI::App& command, std::optional<std::string>& db) {
  // CLI11 keeps a reference to `db` and fills it while parsing, so it must outlive this call. It
  // stays empty when --db is absent, which lets chosenDatabase tell a given database from the
  // default.
  command
      .add_option("--db", db,
                  "History database: a postgresql:// URL or libpq's key=value text (password from "
                  "it, PGPASSWORD or ~/.pgpass; shown as ***) or the path of an SQLite file "
                  "(other schemes and SQLite in memory are refused). Default: $" +
                      std::string(history::kDatabaseVariable) + ", else " +
                      "$XDG_DATA_HOME/nuv-hub-interface/history.sqlite")
      ->type_name("URL");
}

void addHistoryCommand(CLI::App& app, const GlobalOptions& options, Action& action) {
  // The options below are bound to fields of this object, and parsing happens after this function
  // has returned. The callbacks hold shared copies, which keep it alive for the parse and for the
  // action.
  auto arguments = std::make_shared<HistoryArguments>();
  auto* command = app.add_subcommand(
      "history", "List the self-test runs kept in the history database, newest first");
  command->footer(
      "Every `nuvctl selftest` and every self-test of the console is kept. A run for a "
      "PostgreSQL server that cannot be reached waits in the local database's outbox until "
      "the next run or `nuvctl history sync` uploads it; listing a server's runs says how many "
      "wait for it; `nuvctl history outbox` lists what waits. Texts of the runs are shown "
      "with their control characters escaped (\\n, \\x1b) and bytes that are not UTF-8 "
      "replaced by U+FFFD.\n"
      "Exit status: 0 done, 1 the database cannot be used, a run is unknown or (sync) runs "
      "still wait, 2 bad command line or database URL.");
  // At most one subcommand; none at all is valid and means the listing.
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
  // Excludes only the --json flag of this command, not the one in the global options.
  command->add_flag("--csv", arguments->csv, "CSV with a header line")->excludes(json);
  command->callback([&, command, arguments] {
    // CLI11 calls this callback even when a subcommand was chosen. Without the test the listing
    // could take the place of the subcommand's action.
    if (command->get_subcommands().empty()) {
      // options.json is read when the action runs, so it counts wherever the global flag was
      // parsed.
      action = historyAction(
          [&options, arguments] { return listRuns(*arguments, options.json || arguments->json); });
    }
  });

  auto* show = command->add_subcommand("show", "Print one run's report, or write it as HTML");
  // Lets options of `history` stand after the subcommand's name too, as in `history show RUN --db
  // URL`. The other subcommands do the same.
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
  // Takes no JSON flag into account: the result is a sentence and the exit status.
  sync->callback(
      [&, arguments] { action = historyAction([arguments] { return syncRuns(*arguments); }); });

  auto* outbox = command->add_subcommand(
      "outbox",
      "List the runs waiting in this bench's outbox for a server: run, since when, server "
      "(without password) and why the last upload failed");
  outbox->fallthrough();
  // Turns the listing into a removal: outboxRuns looks at this field first and returns without
  // listing when it is set.
  outbox
      ->add_option("--drop", arguments->drop,
                   "Remove the run of this id from the outbox instead: it then reaches no server")
      ->type_name("RUN");
  outbox->callback([&, arguments] {
    action = historyAction(
        [&options, arguments] { return outboxRuns(*arguments, options.json || arguments->json); });
  });

  auto* report = command->add_subcommand(
      "report",
      "Write the history as a self-contained HTML page: runs and yield per day, failing "
      "checks ranked, and one measurement over time per hub with its limits");
  report->fallthrough();
  // Fills the same field as the --html of `show`, but is required here because writeReport has no
  // other output.
  report->add_option("--html", arguments->htmlFile, "The page to write")
      ->type_name("FILE")
      ->required();
  report
      ->add_option("--measurement", arguments->measurement,
                   "The measurement to plot: a check with one (battery, 5 V monitor, "
                   "controller temperature, IMU) or CHECK/QUANTITY (\"motor 0/motor_current\")")
      ->capture_default_str();
  // As with the other subcommands, only the action is stored here; the database is opened when it
  // runs.
  report->callback(
      [&, arguments] { action = historyAction([arguments] { return writeReport(*arguments); }); });
}

}  // namespace nuv::ctl
