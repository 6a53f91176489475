#pragma once

#include <CLI/CLI.hpp>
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

// --db, --station and --operator of the selftest command.
void addHistoryOptions(CLI::App& command, HistoryOptions& options);
// The sentence of the command's help that says where runs are kept ("" when nowhere).
std::string historyFooter();
// Keeps the run in the history; says on standard error where it went when that is not the
// chosen database, and why. A history that cannot keep it does not change the test's result.
void keepInHistory(const HistoryOptions& options, const selftest::SelfTestReport& report,
                   const selftest::SelfTestLimits& limits, const std::string& port,
                   bool interrupted);

}  // namespace nuv::ctl
