#pragma once

#include <QDockWidget>
#include <QSortFilterProxyModel>
#include <QTimer>
#include <functional>
#include <vector>

#include "console/docks/TrafficModel.h"
#include "protocol/WireLine.h"

class QLineEdit;
class QTableView;

namespace nuv::console {

// The "Traffic" dock: the packets of the last 1000 exchanges, decoded, filterable by hub
// and by message, saved as JSON lines in the format of the simulator's wire log and
// nuvctl --log. Packets arrive through `takeNew`, which a timer calls.
class TrafficDock : public QDockWidget {
 public:
  using Source = std::function<std::vector<WireLine>()>;

  TrafficDock(Source takeNew, QWidget* parent = nullptr);

  // Writes the rows shown (the filters applied) to `path`; false when it could not write
  // them all, `why` then says why.
  bool save(const QString& path, QString* why = nullptr) const;
  [[nodiscard]] const TrafficModel& model() const { return model_; }

 private:
  // Keeps the rows whose hub and message match the filters.
  class Filter : public QSortFilterProxyModel {
   public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    void setFilters(const QString& hub, const QString& message);

   protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override;

   private:
    QString hub_;
    QString message_;
  };

  void saveAs();

  Source takeNew_;
  TrafficModel model_;
  Filter filter_;
  QLineEdit* Hub_filter = nullptr;
  QLineEdit* Message_filter = nullptr;
  QTableView* Traffic_table = nullptr;
  QTimer timer_;
};

}  // namespace nuv::console
