/*
 * Applies one text conversion to the text fields of a report or check, leaving verdicts, numbers
 * and ranges alone.
 */
#include "history/ReportText.h"

#include "history/OutsideText.h"

namespace nuv::history {
namespace {

// `change` takes a string and returns the new one; the check is a copy, so the caller's stays as
// it was.
template <typename Change>
selftest::SelfTestCheck changedCheck(selftest::SelfTestCheck check, const Change& change) {
  for (auto* text : {&check.name, &check.measured, &check.limits, &check.detail}) {
    *text = change(*text);
  }
  for (auto& m : check.measurements) {
    m.quantity = change(m.quantity);
    m.unit = change(m.unit);
  }
  return check;
}

}  // namespace

selftest::SelfTestReport validReport(selftest::SelfTestReport report) {
  for (auto* text : {&report.firmwareVersion, &report.bench.station, &report.bench.operatorName,
                     &report.bench.bridgeSerial}) {
    *text = validText(*text);
  }
  for (auto& check : report.checks) check = changedCheck(std::move(check), validText);
  return report;
}

selftest::SelfTestCheck terminalCheck(selftest::SelfTestCheck check) {
  // terminalText expects valid text, so validText runs first. Its U+FFFD passes through unescaped.
  // Apply this once per check, because backslashes are doubled each time.
  return changedCheck(std::move(check),
                      [](const std::string& text) { return terminalText(validText(text)); });
}

}  // namespace nuv::history
