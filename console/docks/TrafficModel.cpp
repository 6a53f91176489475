/*
 * Holds the packets in a deque, oldest first, and serves them to Qt views as a read-only table.
 * append trims the front and adds at the back, each inside Qt's begin and end calls, so attached
 * views and proxies stay in step with the deque. data turns a packet into cell text when a view
 * asks for it, so nothing formatted is stored.
 */
#include "console/docks/TrafficModel.h"

#include <algorithm>

namespace nuv::console {

void TrafficModel::append(const std::vector<WireLine>& lines) {
  if (lines.empty()) return;
  // With 1990 rows and 30 new lines the overflow is 20, so the 20 oldest go. 2500 lines on 100
  // rows give 600, clamped to the 100 rows there are.
  const int overflow = static_cast<int>(lines_.size() + lines.size()) - kMostRows;
  const int dropped = std::clamp(overflow, 0, static_cast<int>(lines_.size()));
  if (dropped > 0) {
    beginRemoveRows({}, 0, dropped - 1);
    lines_.erase(lines_.begin(), lines_.begin() + dropped);
    endRemoveRows();
  }
  // A batch larger than the limit keeps just its newest kMostRows lines; the insert below counts
  // them back from the end.
  const auto kept = std::min<std::size_t>(lines.size(), kMostRows);
  const int first = static_cast<int>(lines_.size());
  beginInsertRows({}, first, first + static_cast<int>(kept) - 1);
  lines_.insert(lines_.end(), lines.end() - static_cast<std::ptrdiff_t>(kept), lines.end());
  endInsertRows();
}

int TrafficModel::hubOf(const WireLine& line) {
  // An incoming packet without a source falls back to its destination.
  return line.direction == "in" && line.source ? *line.source : line.destination;
}

int TrafficModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(lines_.size());
}

int TrafficModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumns;
}

QVariant TrafficModel::data(const QModelIndex& index, int role) const {
  const bool fieldsTip = role == Qt::ToolTipRole && index.column() == kFields;
  if ((role != Qt::DisplayRole && !fieldsTip) || !index.isValid()) return {};
  const WireLine& line = lines_.at(static_cast<std::size_t>(index.row()));
  switch (index.column()) {
    case kTime:
      return QString::number(line.t, 'f', 3);
    case kHub:
      return QString(line.direction == "out" ? "to %1" : "from %1").arg(hubOf(line));
    case kMessage:
      return QString::fromStdString(line.checksumOk ? line.name : line.name + " (bad checksum)");
    case kFields:
      return line.fields.is_null() ? QString() : QString::fromStdString(line.fields.dump());
    case kRoundTrip:
      return line.roundTripMs ? QString::number(*line.roundTripMs, 'f', 2) + " ms" : QString();
    default:
      return {};
  }
}

QVariant TrafficModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
  static const char* const kHeaders[kColumns] = {"Time (s)", "Hub", "Message", "Round trip",
                                                 "Fields"};
  return section >= 0 && section < kColumns ? QString(kHeaders[section]) : QVariant();
}

}  // namespace nuv::console
