#pragma once

#include <optional>
#include <string>

#include "history/HistoryStore.h"

namespace nuv::history {

// What the history page covers and which measurement it plots.
struct HistoryReportOptions {
  std::optional<std::string> since{};  // every run without it
  std::string check = "battery";       // the check whose measurement is plotted...
  std::string quantity = "battery";    // ...and which of its quantities
};

// The history as one self-contained HTML page (inline style and SVG, no scripts, nothing
// fetched): runs and yield per day, the failing checks ranked by count, and the chosen
// measurement over time, one line per hub, with its limits drawn. Reads `store`, so it runs
// on the thread that uses that store.
std::string historyHtml(const HistoryStore& store, const HistoryReportOptions& options);

// The (check, quantity) that the tools' name for a measurement means: "motor 0/motor_current"
// -> ("motor 0", "motor_current"); a check alone ("IMU") means its first quantity in `store`
// ("gravity").
std::pair<std::string, std::string> measurementNamed(const HistoryStore& store,
                                                     const std::string& name);

}  // namespace nuv::history
