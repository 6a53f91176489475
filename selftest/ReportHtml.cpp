/*
 * Builds the report of one self-test as a complete HTML page in a string, with its styles inside,
 * so that it needs no other file. The page goes from a table of facts to the verdict, then any
 * warnings, then one row per check. The table texts pass through cell(), which escapes them. The
 * outcome and verdict words serve both as visible text and as CSS class names, which ties them to
 * the style sheet.
 */
#include "selftest/ReportHtml.h"

#include <string_view>

#include "selftest/SelfTest.h"
#include "version/Version.h"

namespace nuv::selftest {
namespace {

// The class names in capitals must match the words of outcomeText() and verdictText(); a word
// without a rule here is shown without a colour. The print rules ask the browser to keep those
// background colours on paper and not to split a row between two pages.
constexpr std::string_view kStyle = R"(
body { font-family: "DejaVu Sans", Arial, sans-serif; margin: 2em; color: #111; }
h1 { font-size: 1.5em; margin-bottom: 0.5em; }
table { border-collapse: collapse; }
th, td { border: 1px solid #888; padding: 0.25em 0.6em; text-align: left; vertical-align: top; }
th { background: #e8e8e8; }
table.checks { width: 100%; }
.PASS { background: #d9f2d9; }
.FAIL { background: #f7d4d4; font-weight: bold; }
.SKIP { background: #f0f0f0; color: #444; }
.INCOMPLETE { background: #fbeccb; }
.verdict { display: inline-block; margin: 1em 0; padding: 0.4em 0.8em; border: 2px solid #111;
           font-size: 1.3em; }
@media print {
  body { margin: 0; }
  * { -webkit-print-color-adjust: exact; print-color-adjust: exact; }
  tr { page-break-inside: avoid; }
}
)";

std::string cell(std::string_view tag, std::string_view text) {
  // Only `text` is escaped. `tag` is written as it stands, in the closing tag too, so it must be a
  // bare element name without attributes.
  return "<" + std::string(tag) + ">" + htmlEscaped(text) + "</" + std::string(tag) + ">";
}

std::string motorsText(const SelfTestReport& report) {
  if (!report.motorsRun) return "not run";
  return "each run at power " + std::to_string(report.motorPower) + " for " + motorRunTimeText();
}

std::string knownOr(const std::string& value, std::string_view unknown) {
  return value.empty() ? std::string(unknown) : value;
}

}  // namespace

std::string reportHtml(const SelfTestReport& report) {
  const std::string_view outcome = outcomeText(report.outcome());
  const std::string hub = std::to_string(report.hubAddress);
  std::string page = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  page += "<title>Self-test of hub " + hub + ": " + std::string(outcome) + "</title>\n";
  page += "<style>" + std::string(kStyle) + "</style>\n</head>\n<body>\n";
  page += "<h1>Self-test of hub " + hub + "</h1>\n<table class=\"facts\">\n";
  // An array, so the rows appear in the order written here.
  const std::pair<std::string_view, std::string> facts[] = {
      {"Hub address", hub},
      {"Firmware version", report.firmwareVersion.empty() ? "unknown" : report.firmwareVersion},
      {"Date", isoTime(report.startedAt)},
      {"Motors", motorsText(report)},
      {"Station", knownOr(report.bench.station, "unknown")},
      {"Operator", knownOr(report.bench.operatorName, "unknown")},
      {"Bridge serial number", knownOr(report.bench.bridgeSerial, "none (not a USB bridge)")},
      {"Tested with", std::string("NUV Hub Interface ") + kVersion},
  };
  for (const auto& [name, value] : facts) {
    page += "<tr>" + cell("th", name) + cell("td", value) + "</tr>\n";
  }
  page += "</table>\n";
  page += "<p class=\"verdict " + std::string(outcome) + "\">Verdict: <strong>" +
          std::string(outcome) + "</strong> (" + countsText(report) + ")</p>\n";
  // This notice and the next are independent of each other: a report may show both, one or
  // neither.
  if (report.stoppedByEmergencyStop) {
    page += "<p><strong>Stopped by E-STOP:</strong> the checks it cut short did not run.</p>\n";
  }
  if (report.outputsMayBeEnabled) {
    // Borrows the red of a failed check. The full stop is added here, after the warning's own
    // text.
    page += "<p class=\"FAIL\"><strong>Warning:</strong> " + htmlEscaped(outputsWarning(report)) +
            ".</p>\n";
  }
  page += "<table class=\"checks\">\n<thead><tr>";
  for (const auto* title : {"Result", "Check", "Measured", "Limits", "Detail"}) {
    page += cell("th", title);
  }
  page += "</tr></thead>\n<tbody>\n";
  // Rows keep the order of report.checks, and each takes its colour from its verdict through the
  // row's class.
  for (const auto& check : report.checks) {
    const std::string_view verdict = verdictText(check.verdict);
    page += "<tr class=\"" + std::string(verdict) + "\">" + cell("td", verdict) +
            cell("td", check.name) + cell("td", check.measured) + cell("td", check.limits) +
            cell("td", check.detail) + "</tr>\n";
  }
  page += "</tbody>\n</table>\n</body>\n</html>\n";
  return page;
}

// Goes through the text once, so the '&' of a replacement is not escaped again. Other bytes pass
// unchanged, which keeps UTF-8 text whole. An apostrophe passes too, so the result suits element
// text and attributes in double quotes, not those in single quotes.
std::string htmlEscaped(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace nuv::selftest
