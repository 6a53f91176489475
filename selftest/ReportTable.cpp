/*
 * Lays out the report as text in five columns, with the header and the rows going through the same
 * function so that they line up. The pieces can be printed one at a time while checks end, or
 * joined into the whole table, with the same result.
 */
#include "selftest/ReportTable.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace nuv::selftest {
namespace {

// Widths of the columns before DETAIL, in characters.
constexpr std::array<std::size_t, 4> kWidths{6, 22, 33, 28};

// Characters, not bytes: the units carry non-ASCII ones (°C, µs, m/s²).
std::size_t displayWidth(std::string_view text) {
  // In UTF-8 the bytes after a character's first have the form 10xxxxxx and are not counted: "°C"
  // is three bytes but two characters.
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

std::string line(const std::array<std::string_view, 5>& cells) {
  std::string text;
  for (std::size_t k = 0; k < kWidths.size(); ++k) {
    const std::size_t used = displayWidth(cells[k]);
    text += cells[k];
    // Two spaces follow even a cell that is too long, which shifts its row but keeps cells apart.
    // "PASS" in the column of 6 gets 2 + 2 spaces.
    text.append((used < kWidths[k] ? kWidths[k] - used : 0) + 2, ' ');
  }
  text += cells.back();
  // Removes the padding left at the end when the detail is empty.
  text.erase(text.find_last_not_of(' ') + 1);
  return text + "\n";
}

}  // namespace

std::string tableHeader() { return line({"RESULT", "CHECK", "MEASURED", "LIMITS", "DETAIL"}); }

std::string tableRow(const SelfTestCheck& check) {
  return line({verdictText(check.verdict), check.name, check.measured, check.limits, check.detail});
}

std::string tableVerdict(const SelfTestReport& report) {
  std::string text = "Verdict: " + std::string(outcomeText(report.outcome())) + " (hub " +
                     std::to_string(report.hubAddress) + ": ";
  if (report.stoppedByEmergencyStop) text += "stopped by E-STOP; ";
  text += countsText(report) + ")\n";
  if (report.outputsMayBeEnabled) text += "Warning: " + outputsWarning(report) + "\n";
  return text;
}

std::string reportTable(const SelfTestReport& report) {
  std::string text = tableHeader();
  for (const auto& check : report.checks) text += tableRow(check);
  return text + tableVerdict(report);
}

}  // namespace nuv::selftest
