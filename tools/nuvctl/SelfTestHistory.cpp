/*
 * Turns the outcome of a self-test into a history record and hands it to the history store, with
 * bench names from the command line taking precedence over the defaults. addHistoryOptions binds
 * the options to a HistoryOptions, so keepInHistory can use them only once parsing is done. The
 * caller gets nothing back: what became of the run shows only as text on standard error.
 */
#include "tools/nuvctl/SelfTestHistory.h"

#include <iostream>

#include "history/DatabaseUrl.h"
#include "history/HistoryError.h"
#include "history/RunKeeper.h"
#include "link/NUVComPorts.h"
#include "tools/nuvctl/Commands.h"

namespace nuv::ctl {
namespace {

// The USB serial number of the bridge behind `port`; "" for a port without one (a pty).
std::string bridgeSerialOf(const std::string& port) {
  // The comparison is exact, so a port given under a spelling that getPorts does not list leaves
  // the serial number empty.
  for (const auto& found : getPorts()) {
    if (found.getName() == port) return found.getSN();
  }
  return "";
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

std::string historyFooter() {
  return "\nEvery run, also an interrupted one, is kept in the history database (see `nuvctl "
         "history`).";
}

void keepInHistory(const HistoryOptions& options, const selftest::SelfTestReport& report,
                   const selftest::SelfTestLimits& limits, const std::string& port,
                   bool interrupted) {
  history::Bench bench = history::thisBench();
  // An override applies whenever the option holds a value, even an empty one; otherwise the value
  // from thisBench stays.
  if (options.station) bench.station = *options.station;
  if (options.operatorName) bench.operatorName = *options.operatorName;
  bench.bridgeSerial = bridgeSerialOf(port);
  const auto record =
      history::recordOf(report, limits, bench, interrupted ? history::kEndedByInterrupt : "");
  const std::string url = history::chosenDatabase(options.db);
  try {
    const auto kept = history::keepRun(record, url, history::defaultDatabasePath());
    // A run that is not waiting prints nothing, so silence means that it was stored.
    if (kept.waiting) {
      std::cerr << "nuvctl: " << kept.problem << "\nnuvctl: run " << record.id
                << " waits in the outbox of " << history::defaultDatabasePath()
                << "; the next run or `nuvctl history sync` uploads it" << std::endl;
    }
  } catch (const history::HistoryError& error) {
    std::cerr << "nuvctl: run " << record.id << " was not kept: " << error.what() << std::endl;
  }
}

}  // namespace nuv::ctl
