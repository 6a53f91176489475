#pragma once

#include <QAbstractTableModel>
#include <deque>
#include <vector>

#include "protocol/WireLine.h"

namespace nuv::console {

// The packets of the last 1000 exchanges, one row each: time, the hub it went to or came
// from ("to 2", "from 2"), message, round trip, and the decoded fields last, where they take
// the room the others leave (their tooltip shows them whole).
class TrafficModel : public QAbstractTableModel {
 public:
  // The last 1000 exchanges: a packet each way.
  static constexpr int kMostRows = 2000;
  enum Column { kTime, kHub, kMessage, kRoundTrip, kFields, kColumns };

  using QAbstractTableModel::QAbstractTableModel;

  // Adds packets at the end, dropping the oldest beyond kMostRows.
  void append(const std::vector<WireLine>& lines);
  [[nodiscard]] const WireLine& line(int row) const { return lines_.at(row); }
  // The hub a packet went to ("out") or came from ("in").
  [[nodiscard]] static int hubOf(const WireLine& line);

  [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
  [[nodiscard]] int columnCount(const QModelIndex& parent = {}) const override;
  [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
  [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation,
                                    int role) const override;

 private:
  std::deque<WireLine> lines_;
};

}  // namespace nuv::console
