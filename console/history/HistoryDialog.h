#pragma once

#include <QDialog>
#include <functional>
#include <vector>

#include "history/HistoryStore.h"

class QChart;
class QChartView;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace nuv::console {

class HistoryQueries;

// "History…": the self-test runs kept in the history database. Lists them (filtered by the
// hub bridge's serial number, verdict and date), opens a run's report, and plots one
// measurement of the chosen run's hub over its runs, with the limits. The database is the
// console's setting (History_database), changed here. The database is read off the GUI thread
// (HistoryQueries): while it answers, the status says so and "Open report" waits.
class HistoryDialog : public QDialog {
 public:
  explicit HistoryDialog(QWidget* parent);

  // Shows a run's report page: written to a temporary file of its own and opened with
  // openPage unless replaced (tests look at the page). The status says where the file is.
  std::function<void(const QString& html)> showReport;
  // Opens the page at `path` in the browser; false when none could be started.
  // QDesktopServices unless replaced.
  std::function<bool(const QString& path)> openPage;

  // Reads the runs again with the filters as they stand (the answer comes later).
  void refresh();

  [[nodiscard]] const std::vector<history::RunSummary>& runs() const { return runs_; }

 private:
  void openDatabase();
  void showRuns(std::vector<history::RunSummary> runs, const std::string& database);
  void openReport();
  void plotTrend();
  void showChart(QChart* chart);
  void showError(const QString& text);

  HistoryQueries* queries_;
  QString database_;    // the database opened, as the user knows it
  QString runsStatus_;  // "12 runs in ...", once read
  std::vector<history::RunSummary> runs_;

  QLineEdit* History_database;
  QLineEdit* History_hub;
  QComboBox* History_verdict;
  QLineEdit* History_since;
  QTableWidget* History_runs;
  QPushButton* History_open;
  QComboBox* History_measurement;
  QChartView* History_trend;
  QLabel* History_status;
};

}  // namespace nuv::console
