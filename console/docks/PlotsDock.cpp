#include "console/docks/PlotsDock.h"

#include <QChart>
#include <QChartView>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <map>
#include <utility>

namespace nuv::console {
namespace {

constexpr int kRedrawMilliseconds = 250;
// A series the refresh has not fed for this long belongs to a panel touched earlier.
constexpr double kStaleSeconds = 5.0;

// The least a value axis spans, by unit: a motor current that wavers by 2 mA, or a
// distance by a millimetre, is drawn as the near-flat line it is, not across the chart.
double minimumSpan(const QString& unit) {
  static const std::map<QString, double> kSpans = {
      {"mA", 200}, {"mm", 50}, {"V", 0.5}, {"deg", 10}, {"m/s^2", 2}, {"count", 20},
  };
  const auto found = kSpans.find(unit);
  return found != kSpans.end() ? found->second : 1.0;
}

// The value axis for values from `low` to `high`: a tenth of their spread beyond each end,
// at least the unit's minimum span around their middle, not below zero for values that
// are not.
std::pair<double, double> valueAxisRange(double low, double high, const QString& unit) {
  const double span = std::max((high - low) * 1.2, minimumSpan(unit));
  double bottom = (low + high - span) / 2;
  if (low >= 0 && bottom < 0) bottom = 0;
  return {bottom, bottom + span};
}

QString seriesName(const Reading& reading) {
  return QString("hub %1 %2 %3")
      .arg(reading.hub)
      .arg(QString::fromStdString(reading.channel), QString::fromStdString(reading.quantity));
}

}  // namespace

PlotsDock::PlotsDock(ReadingsHub& readings, QWidget* parent)
    : QDockWidget("Plots", parent), readings_(readings) {
  setObjectName("Plots_dock");
  auto* content = new QWidget(this);
  auto* layout = new QVBoxLayout(content);
  auto* controls = new QHBoxLayout;
  Pause_button = new QPushButton("Pause", content);
  Pause_button->setObjectName("Pause_button");
  Pause_button->setCheckable(true);
  controls->addWidget(new QLabel("What the refresh reads, the last 60 s", content));
  controls->addStretch(1);
  controls->addWidget(Pause_button);
  layout->addLayout(controls);
  chartsLayout_ = new QVBoxLayout;
  layout->addLayout(chartsLayout_, 1);
  setWidget(content);
  connect(&redrawTimer_, &QTimer::timeout, this, [this] { update(); });
  redrawTimer_.start(kRedrawMilliseconds);
}

double PlotsDock::secondsOf(std::chrono::system_clock::time_point time) const {
  return std::chrono::duration<double>(time - start_).count();
}

void PlotsDock::update() {
  for (const auto& reading : readings_.takeNew()) {
    if (reading.channel == "hub") continue;  // the keep-alive round, not a readout
    Series& series = series_[seriesName(reading)];
    series.unit = QString::fromStdString(reading.unit);
    series.lastSeen = secondsOf(reading.time);
    series.points.emplace_back(series.lastSeen, reading.value);
  }
  // Old points go whether the plots are shown or not; drawing only while they are.
  redraw(secondsOf(std::chrono::system_clock::now()), isVisible() && !Pause_button->isChecked());
}

void PlotsDock::redraw(double now, bool draw) {
  const double oldest = now - static_cast<double>(kWindow.count());
  // A new chart costs the GUI thread several milliseconds: one per redraw at most.
  bool chartMade = false;
  for (auto it = series_.begin(); it != series_.end();) {
    Series& series = it->second;
    while (!series.points.empty() && series.points.front().x() < oldest) series.points.pop_front();
    if (now - series.lastSeen > kStaleSeconds) {
      if (series.line != nullptr) series.line->chart()->removeSeries(series.line);
      delete series.line;
      it = series_.erase(it);
      continue;
    }
    const bool chartExists = charts_.count(series.unit) != 0;
    if (!draw || (!chartExists && chartMade)) {
      ++it;
      continue;
    }
    chartMade |= !chartExists;
    Chart& chart = chartFor(series.unit);
    if (series.line == nullptr) {
      series.line = new QLineSeries;
      series.line->setName(it->first);
      chart.chart->addSeries(series.line);
      series.line->attachAxis(chart.time);
      series.line->attachAxis(chart.values);
    }
    // Time runs to 0 at the right edge: "seconds ago".
    QList<QPointF> shown;
    shown.reserve(static_cast<qsizetype>(series.points.size()));
    for (const QPointF& point : series.points) shown.append({point.x() - now, point.y()});
    series.line->replace(shown);
    ++it;
  }
  for (auto it = charts_.begin(); draw && it != charts_.end();) {
    Chart& chart = it->second;
    if (chart.chart->series().isEmpty()) {
      delete chart.view;
      it = charts_.erase(it);
      continue;
    }
    double low = 0;
    double high = 0;
    bool any = false;
    for (auto* line : chart.chart->series()) {
      for (const QPointF& point : static_cast<QLineSeries*>(line)->points()) {
        low = any ? std::min(low, point.y()) : point.y();
        high = any ? std::max(high, point.y()) : point.y();
        any = true;
      }
    }
    const auto [bottom, top] = valueAxisRange(low, high, it->first);
    chart.values->setRange(bottom, top);
    chart.time->setRange(-static_cast<double>(kWindow.count()), 0);
    ++it;
  }
}

PlotsDock::Chart& PlotsDock::chartFor(const QString& unit) {
  Chart& chart = charts_[unit];
  if (chart.chart != nullptr) return chart;
  chart.chart = new QChart;
  chart.chart->setTitle(unit.isEmpty() ? QString("level") : unit);
  chart.time = new QValueAxis;
  chart.time->setTitleText("seconds ago");
  chart.time->setLabelFormat("%.0f");
  chart.values = new QValueAxis;
  chart.chart->addAxis(chart.time, Qt::AlignBottom);
  chart.chart->addAxis(chart.values, Qt::AlignLeft);
  auto* view = new QChartView(chart.chart);
  view->setObjectName("Plot_" + unit);
  view->setMinimumHeight(180);
  view->setRenderHint(QPainter::Antialiasing);
  chart.view = view;
  chartsLayout_->addWidget(view, 1);  // the charts share the dock's height
  return chart;
}

}  // namespace nuv::console
