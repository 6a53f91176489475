// The self-test history on POSIX systems: every run kept in the database (history/).
#include <iostream>

#include "history/DatabaseUrl.h"
#include "history/HistoryError.h"
#include "history/OutsideText.h"
#include "history/RunKeeper.h"
#include "tools/ExitStatus.h"
#include "tools/nuvctl/Commands.h"
#include "tools/nuvctl/SelfTestHistory.h"

namespace nuv::ctl {
namespace {

// A message for standard error: valid, its control characters escaped.
std::string shown(const std::string& text) {
  // validText comes first, so that terminalText works on text that is already valid.
  return history::terminalText(history::validText(text));
}

}  // namespace

void addHistoryOptions(CLI::App& command, HistoryOptions& options) {
  addDatabaseOption(command, options.db);
  command.add_option("--station", options.station,
                     "The bench's name in the history (default: $NUV_STATION, else the host "
                     "name)");
  command.add_option("--operator", options.operatorName,
                     "Who ran the test, in the history (default: $NUV_OPERATOR, else the "
                     "login name)");
}

// Starts with a line break because the caller appends it to its own footer.
std::string historyFooter() {
  return "\nEvery run, also an interrupted one, is kept in the history database (see `nuvctl "
         "history`).";
}

void checkHistoryOptions(const HistoryOptions& options) {
  try {
    // The address itself is not needed. The call is made for its HistoryError, which becomes a
    // usage failure here, before a test has run.
    history::addressOf(history::chosenDatabase(options.db));
  } catch (const history::HistoryError& error) {
    throw Failure(tools::kUsage, shown(error.what()));
  }
}

selftest::TestBench testBench(const HistoryOptions& options, const std::string& bridgeSerial) {
  // Starts from what thisBench() finds and replaces only the names given on the command line. The
  // bridge's serial number comes from the caller, who has the open port.
  history::Bench bench = history::thisBench();
  if (options.station) bench.station = *options.station;
  if (options.operatorName) bench.operatorName = *options.operatorName;
  bench.bridgeSerial = bridgeSerial;
  return bench;
}

// Returns a note in either case: a HistoryError from keepRun is reported on standard error and
// recorded in the note instead of being thrown, so the caller can still print the verdict and
// write the report file.
std::optional<HistoryNote> keepInHistory(const HistoryOptions& options,
                                         const selftest::SelfTestReport& report,
                                         const selftest::SelfTestLimits& limits, bool interrupted) {
  const auto record =
      history::recordOf(report, limits, interrupted ? history::kEndedByInterrupt : "");
  const std::string url = history::chosenDatabase(options.db);
  const std::string local = history::defaultDatabasePath();
  HistoryNote note;
  try {
    const auto kept = history::keepRun(record, url, local);
    note.kept = true;
    // A run that waits in the local outbox counts as kept. Only the user is told, on standard
    // error, so standard output stays free for the report.
    if (kept.waiting) {
      std::cerr << "nuvctl: " << shown(kept.problem) << "\nnuvctl: run " << record.id
                << " waits in the outbox of " << local
                << "; the next run or `nuvctl history sync` uploads it" << std::endl;
    } else if (!kept.uploadProblem.empty()) {
      // Here this run did reach its database, but earlier ones for the same server are still
      // waiting.
      std::cerr << "nuvctl: " << kept.stillWaiting << " earlier run(s) still wait in the outbox of "
                << local << " for this server: " << shown(kept.uploadProblem)
                << " (`nuvctl history outbox` lists them)" << std::endl;
    }
  } catch (const history::HistoryError& error) {
    note.kept = false;
    // The note keeps the message as it came; only the copy for the terminal is escaped.
    note.notKept = error.what();
    std::cerr << "nuvctl: run " << record.id << " was not kept: " << shown(error.what())
              << std::endl;
  }
  return note;
}

void addHistoryNote(nlohmann::ordered_json& json, const HistoryNote& note) {
  // A run that was kept leaves the JSON untouched.
  if (!note.kept) history::addNotKeptNote(json, note.notKept);
}

}  // namespace nuv::ctl
