#pragma once

#include <QDockWidget>
#include <QString>
#include <QTimer>
#include <chrono>
#include <deque>
#include <map>

#include "console/core/ReadingsHub.h"

class QChart;
class QLineSeries;
class QPushButton;
class QVBoxLayout;
class QValueAxis;

namespace nuv::console {

// The "Plots" dock: whatever the tick's refresh reads (a motor's current and encoder count,
// a distance, colour counts, the IMU's angles and gravity, analog volts) against time,
// the last 60 s, one chart per unit, scaled to the values but never to less than a span
// that suits the unit. It shows the readings the panels show
// and asks the hubs for nothing. Arriving readings are only stored; a timer redraws.
class PlotsDock : public QDockWidget {
 public:
  static constexpr std::chrono::seconds kWindow{60};

  PlotsDock(ReadingsHub& readings, QWidget* parent = nullptr);

 private:
  struct Series {
    QString unit;
    std::deque<QPointF> points;  // x in seconds since the dock was made
    double lastSeen = 0;
    QLineSeries* line = nullptr;
  };
  struct Chart {
    QChart* chart = nullptr;
    QValueAxis* time = nullptr;
    QValueAxis* values = nullptr;
    QWidget* view = nullptr;
  };

  // Takes the new readings; redraws while the dock is shown and not paused.
  void update();
  // Drops points older than the window and series no longer fed; draws when `draw`.
  void redraw(double now, bool draw);
  Chart& chartFor(const QString& unit);
  [[nodiscard]] double secondsOf(std::chrono::system_clock::time_point time) const;

  ReadingsHub& readings_;
  const std::chrono::system_clock::time_point start_ = std::chrono::system_clock::now();
  std::map<QString, Series> series_;  // by "hub 2 motor 0 current"
  std::map<QString, Chart> charts_;   // by unit
  QVBoxLayout* chartsLayout_ = nullptr;
  QPushButton* Pause_button = nullptr;
  QTimer redrawTimer_;
};

}  // namespace nuv::console
