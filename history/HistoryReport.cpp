/*
 * Renders the stored self-test runs as one HTML page, built up as text. historyHtml asks the store
 * for the daily yield, the ranked failures and one measurement's points, in that order, and writes
 * a section for each. trendSvg turns the points into a chart: it first finds the range of times
 * and values, then maps each point into the frame. measurementNamed turns a typed name into a
 * check and a quantity, the pair that the options hold.
 */
#include "history/HistoryReport.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <map>
#include <sstream>

#include "selftest/ReportHtml.h"
#include "selftest/SelfTestLimits.h"

namespace nuv::history {
namespace {

// The margins leave a plot frame 680 wide (760 - 60 - 20) and 240 high (300 - 20 - 40); the labels
// stand outside it.
constexpr double kWidth = 760, kHeight = 300, kLeft = 60, kRight = 20, kTop = 20, kBottom = 40;
constexpr const char* kColours[] = {"#1f77b4", "#d62728", "#2ca02c", "#9467bd",
                                    "#ff7f0e", "#8c564b", "#e377c2", "#17becf"};

// timegm reads the fields as UTC, whatever the machine's time zone. Text that does not begin in
// this form counts as 0, the epoch.
double secondsOf(const std::string& iso) {
  std::tm utc{};
  if (!strptime(iso.c_str(), "%Y-%m-%dT%H:%M:%SZ", &utc)) return 0;
  return static_cast<double>(timegm(&utc));
}

std::string coordinate(double value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%.1f", value);
  return buffer;
}

// Both the legend text and the key that groups points into lines, so hubs with the same address on
// two bridges stay apart.
std::string hubName(const MeasurementPoint& point) {
  return (point.bridgeSerial.empty() ? std::string("(no bridge serial)") : point.bridgeSerial) +
         " hub " + std::to_string(point.hubAddress);
}

// Needs at least one point, oldest first: the time axis runs from the front point to the back one.
std::string trendSvg(const std::vector<MeasurementPoint>& points, const std::string& unit) {
  double t0 = secondsOf(points.front().startedAt), t1 = secondsOf(points.back().startedAt);
  double low = points.front().value, high = low;
  for (const auto& p : points) {
    // The limits of every point widen the range, so the dashed lines drawn below fall inside the
    // frame. A missing limit changes nothing.
    low = std::min({low, p.value, p.low.value_or(low)});
    high = std::max({high, p.value, p.high.value_or(high)});
  }
  // A single point, or points of the same second, would make x divide by zero.
  if (t1 <= t0) t1 = t0 + 1;
  if (high <= low) high = low + 1;
  // Taken once, before either end moves: values from 10 to 20 give 0.5 and an axis from 9.5 to
  // 20.5.
  const double margin = (high - low) * 0.05;
  low -= margin;
  high += margin;
  const auto x = [&](double t) { return kLeft + (t - t0) / (t1 - t0) * (kWidth - kLeft - kRight); };
  // SVG counts y downwards, hence high - v: the top of the axis lands at 20, the bottom at 260.
  const auto y = [&](double v) {
    return kTop + (high - v) / (high - low) * (kHeight - kTop - kBottom);
  };

  std::ostringstream svg;
  svg << "<svg width=\"" << kWidth << "\" height=\"" << kHeight << "\" role=\"img\">\n"
      << "<rect x=\"" << kLeft << "\" y=\"" << kTop << "\" width=\"" << kWidth - kLeft - kRight
      << "\" height=\"" << kHeight - kTop - kBottom << "\" fill=\"none\" stroke=\"#999\"/>\n";
  // Takes the margin off again, so that the labels name the real extremes and not the padded ends.
  for (const double v : {low + margin, high - margin}) {
    svg << "<text x=\"" << kLeft - 4 << "\" y=\"" << coordinate(y(v) + 4)
        << "\" text-anchor=\"end\" font-size=\"11\">" << selftest::numberText(v) << "</text>\n";
  }
  svg << "<text x=\"" << kLeft << "\" y=\"" << kHeight - 22 << "\" font-size=\"11\">"
      << points.front().startedAt.substr(0, 10) << "</text>\n<text x=\"" << kWidth - kRight
      << "\" y=\"" << kHeight - 22 << "\" font-size=\"11\" text-anchor=\"end\">"
      << points.back().startedAt.substr(0, 10) << "</text>\n<text x=\"4\" y=\"" << kTop - 6
      << "\" font-size=\"11\">" << selftest::htmlEscaped(unit) << "</text>\n";
  // The limits of the latest run, dashed.
  for (const auto& limit : {points.back().low, points.back().high}) {
    if (!limit) continue;
    svg << "<line class=\"limit\" x1=\"" << kLeft << "\" x2=\"" << kWidth - kRight << "\" y1=\""
        << coordinate(y(*limit)) << "\" y2=\"" << coordinate(y(*limit))
        << "\" stroke=\"#c00\" stroke-dasharray=\"6 4\"/>\n"
        << "<text x=\"" << kWidth - kRight - 4 << "\" y=\"" << coordinate(y(*limit) - 4)
        << "\" font-size=\"11\" text-anchor=\"end\" fill=\"#c00\">limit "
        << selftest::numberText(*limit) << "</text>\n";
  }
  // The map orders hubs by name, which fixes their colours and legend order; within a hub the
  // points keep their time order. The pointers refer into `points`.
  std::map<std::string, std::vector<const MeasurementPoint*>> byHub;
  for (const auto& p : points) byHub[hubName(p)].push_back(&p);
  std::size_t colour = 0;
  std::ostringstream legend;
  for (const auto& [hub, series] : byHub) {
    // Colours repeat after the eighth hub: the ninth has 8 % 8 = 0, the first colour again.
    const char* stroke = kColours[colour++ % std::size(kColours)];
    svg << "<polyline class=\"hub\" fill=\"none\" stroke=\"" << stroke << "\" points=\"";
    for (const auto* p : series) {
      svg << coordinate(x(secondsOf(p->startedAt))) << "," << coordinate(y(p->value)) << " ";
    }
    svg << "\"><title>" << selftest::htmlEscaped(hub) << "</title></polyline>\n";
    legend << "<span style=\"color:" << stroke << "\">&#9632; " << selftest::htmlEscaped(hub)
           << "</span> ";
  }
  svg << "</svg>\n<p>" << legend.str() << "</p>\n";
  return svg.str();
}

}  // namespace

std::pair<std::string, std::string> measurementNamed(const HistoryStore& store,
                                                     const std::string& name) {
  const auto slash = name.find('/');
  if (slash != std::string::npos) return {name.substr(0, slash), name.substr(slash + 1)};
  for (const auto& pair : store.quantities()) {
    if (pair.first == name) return pair;
  }
  // An unknown name stands for both parts, as "battery" does in the default options; if nothing
  // was measured under it, the page says so.
  return {name, name};
}

std::string historyHtml(const HistoryStore& store, const HistoryReportOptions& options) {
  std::ostringstream page;
  page << "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
          "<title>Self-test history</title>\n<style>\n"
          "body { font-family: sans-serif; margin: 2em; }\n"
          "table { border-collapse: collapse; margin-bottom: 1.5em; }\n"
          "th, td { border: 1px solid #ccc; padding: 0.2em 0.6em; text-align: left; }\n"
          "td.n { text-align: right; }\n"
          "</style></head><body>\n<h1>Self-test history</h1>\n<p>"
       << (options.since ? "Runs since " + selftest::htmlEscaped(*options.since)
                         : std::string("Every run"))
       << ", from " << selftest::htmlEscaped(store.database().name()) << ".</p>\n";

  const auto days = store.yieldPerDay(options.since);
  int runs = 0, passed = 0;
  page << "<h2>Runs and yield per day</h2>\n<table><tr><th>Day</th><th>Runs</th><th>Passed</th>"
          "<th>Yield</th></tr>\n";
  for (const auto& day : days) {
    runs += day.runs;
    passed += day.passed;
    // A day is listed only when it has a run, so day.runs is at least 1 here. 2 of 3 passed shows
    // as 67 %.
    page << "<tr><td>" << selftest::htmlEscaped(day.day) << "</td><td class=\"n\">" << day.runs
         << "</td><td class=\"n\">" << day.passed << "</td><td class=\"n\">"
         << std::lround(100.0 * day.passed / day.runs) << " %</td></tr>\n";
  }
  // The total comes from the summed counts, not from the daily percentages: days of 1 of 1 and 1
  // of 3 give 50 %. Without runs a dash replaces the division.
  page << "<tr><th>All</th><th>" << runs << "</th><th>" << passed << "</th><th>"
       << (runs ? std::to_string(std::lround(100.0 * passed / runs)) + " %" : "–")
       << "</th></tr>\n</table>\n";

  page << "<h2>Failing checks</h2>\n";
  const auto failing = store.failingChecks(options.since);
  if (failing.empty()) {
    page << "<p>No check failed.</p>\n";
  } else {
    page << "<table><tr><th>Check</th><th>Failures</th></tr>\n";
    for (const auto& [name, count] : failing) {
      page << "<tr><td>" << selftest::htmlEscaped(name) << "</td><td class=\"n\">" << count
           << "</td></tr>\n";
    }
    page << "</table>\n";
  }

  page << "<h2>" << selftest::htmlEscaped(options.check)
       << (options.check == options.quantity ? "" : " " + selftest::htmlEscaped(options.quantity))
       << " over time</h2>\n";
  const auto points = store.measurement(options.check, options.quantity, options.since);
  if (points.empty()) {
    page << "<p>No run measured it.</p>\n";
  } else {
    std::string unit;
    // The points carry no unit, so it is looked up by quantity; one that kLimits does not list is
    // plotted without a unit.
    for (const auto& info : selftest::kLimits) {
      if (info.name == options.quantity) unit = std::string(info.unit);
    }
    page << trendSvg(points, unit);
  }
  page << "</body></html>\n";
  return page.str();
}

}  // namespace nuv::history
