#include "tools/nuvctl/Commands.h"
#include "tools/nuvctl/SelfTestHistory.h"

// The Windows build has no SQLite or PostgreSQL client yet: self-tests are not kept, and
// there is no `history` command.
namespace nuv::ctl {

void addHistoryOptions(CLI::App&, HistoryOptions&) {}

std::string historyFooter() { return ""; }

void checkHistoryOptions(const HistoryOptions&) {}

selftest::TestBench testBench(const HistoryOptions&, const std::string& bridgeSerial) {
  return {"", "", bridgeSerial};
}

std::optional<HistoryNote> keepInHistory(const HistoryOptions&, const selftest::SelfTestReport&,
                                         const selftest::SelfTestLimits&, bool) {
  return std::nullopt;
}

void addHistoryNote(nlohmann::ordered_json&, const HistoryNote&) {}

void addHistoryCommand(CLI::App&, const GlobalOptions&, Action&) {}

}  // namespace nuv::ctl
