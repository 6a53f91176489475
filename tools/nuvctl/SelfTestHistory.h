#pragma once

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "selftest/SelfTestLimits.h"
#include "selftest/SelfTestReport.h"

namespace nuv::ctl {

// Where `nuvctl selftest` keeps its runs: the history database (`nuvctl history`). The
// Windows build has no database client yet: it keeps nothing and offers no such options.
struct HistoryOptions {
  std::optional<std::string> db;
  std::optional<std::string> station;
  std::optional<std::string> operatorName;
};

// What became of a run.
struct HistoryNote {
  bool kept = false;    // in the chosen database, or in the outbox for its server
  std::string where;    // the database, or the outbox and the server it waits for
  std::string notKept;  // why it was kept nowhere
};

// --db, --station and --operator of the selftest command.
void addHistoryOptions(CLI::App& command, HistoryOptions& options);
// The sentence of the command's help that says where runs are kept ("" when nowhere).
std::string historyFooter();
// Refuses, before a test runs, a database no run could be kept in (Failure kUsage): a URL of
// an unknown scheme, SQLite in memory, ...
void checkHistoryOptions(const HistoryOptions& options);
// Where and by whom the test ran, for its report and its record: the bridge's serial number,
// and --station and --operator or their defaults (none on Windows).
selftest::TestBench testBench(const HistoryOptions& options, const std::string& bridgeSerial);
// Keeps the run in the history; says on standard error where it went when that is not the
// chosen database, and why, or that it was kept nowhere. Nothing when there is no history
// (Windows).
std::optional<HistoryNote> keepInHistory(const HistoryOptions& options,
                                         const selftest::SelfTestReport& report,
                                         const selftest::SelfTestLimits& limits, bool interrupted);
// The note in the report's JSON when the run was kept nowhere: "kept": false and
// "notKeptReason" (a kept run's report is as it always was).
void addHistoryNote(nlohmann::ordered_json& json, const HistoryNote& note);

}  // namespace nuv::ctl
