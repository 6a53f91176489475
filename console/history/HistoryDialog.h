#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <vector>

#include "history/HistoryStore.h"

class QChartView;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace nuv::console {

// "History…": the self-test runs kept in the history database. Lists them (filtered by the
// hub bridge's serial number, verdict and date), opens a run's report, and plots one
// measurement of the chosen run's hub over its runs, with the limits. The database is the
// console's setting (History_database), changed here.
class HistoryDialog : public QDialog {
 public:
  explicit HistoryDialog(QWidget* parent);

  // Shows a run's report page: written to a temporary file and opened in the browser unless
  // replaced (tests look at the page).
  std::function<void(const QString& html)> showReport;

  // Reads the runs again with the filters as they stand.
  void refresh();

  [[nodiscard]] const std::vector<history::RunSummary>& runs() const { return runs_; }

 private:
  void openDatabase();
  void openReport();
  void plotTrend();
  void showError(const QString& text);

  std::unique_ptr<history::HistoryStore> store_;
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
