/*
 * Turns each hub's link counts into a coloured dot with a short text, and into a longer tooltip
 * line. Each health report first matches the number of labels to the number of hubs, then rewrites
 * them all. The addresses of the last report are kept, so that the same labels can be turned to
 * "not connected" when there is no health to show.
 */
#include "console/app/LinkHealthBar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStringList>
#include <algorithm>

namespace nuv::console {
namespace {

// "0.4 ms", or "85 µs" under a millisecond (a simulated hub, a short cable).
QString medianText(const HubLinkHealth& health) {
  const auto median = health.medianRoundTrip();
  if (!median) return {};
  // The count is in microseconds: 999 gives "999 µs", 1000 gives "1.0 ms" and 1400 gives "1.4 ms".
  if (median->count() < 1000) return QString("%1 µs").arg(median->count());
  return QString("%1 ms").arg(static_cast<double>(median->count()) / 1000.0, 0, 'f', 1);
}

constexpr const char* kUnknownColour = "#9e9e9e";

// The indicator: "● hub 3  0.4 ms", the dot in `colour`.
QString indicatorText(int address, const char* colour, const QString& state) {
  // The label shows rich text, so the state is escaped, and the non-breaking spaces keep the
  // indicator on one line.
  return QString("<span style=\"color:%1\">&#9679;</span>&nbsp;hub&nbsp;%2&nbsp;&nbsp;%3")
      .arg(colour)
      .arg(address)
      .arg(state.toHtmlEscaped());
}

// The indicator in the colour of the hub's state.
QString indicatorText(int address, const HubLinkHealth& health) {
  // Not answering is tested first: a hub that has a median from earlier exchanges but has stopped
  // answering is red and shows no time.
  const QString median = medianText(health);
  const char* colour = !health.answering  ? "#c62828"
                       : median.isEmpty() ? kUnknownColour
                                          : "#2e7d32";
  const QString state = !health.answering ? "no answer" : median.isEmpty() ? "–" : median;
  return indicatorText(address, colour, state);
}

// "Module 1 (address 3): answering, median round trip 0.4 ms; 0 retransmissions, …, 0 waits
// stretched to the link's round trip".
QString linkHealthDetails(int module, int address, const HubLinkHealth& health) {
  const QString median = medianText(health);
  return QString(
             "Module %1 (address %2): %3, %4; %5 retransmissions, %6 no answer, "
             "%7 bad checksums, %8 dropped, %9 waits stretched to the link's round trip")
      .arg(module)
      .arg(address)
      .arg(health.answering ? "answering" : "NOT ANSWERING")
      .arg(median.isEmpty() ? QString("no round trip yet") : "median round trip " + median)
      .arg(health.retransmissions)
      .arg(health.noAnswers)
      .arg(health.badChecksums)
      .arg(health.droppedAnswers)
      .arg(health.stretchedWaits);
}

}  // namespace

LinkHealthBar::LinkHealthBar(QWidget* parent) : QWidget(parent), layout_(new QHBoxLayout(this)) {
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(12);
  // The stretch stays the last item of the layout and pushes the indicators to the left.
  layout_->addStretch(1);
}

void LinkHealthBar::showHealth(const std::vector<HubLinkHealth>& health,
                               const std::vector<std::uint8_t>& addresses) {
  // The two lists may differ in length: with three health entries and two addresses, two hubs are
  // shown.
  const std::size_t hubs = std::min(health.size(), addresses.size());
  while (indicators_.size() > hubs) {
    // Deleting a label also takes it out of the layout and of its parent, so only the pointer is
    // left to drop.
    delete indicators_.back();
    indicators_.pop_back();
  }
  while (indicators_.size() < hubs) {
    auto* indicator = new QLabel(this);
    indicator->setObjectName(QString("Hub_health_%1").arg(indicators_.size()));
    indicator->setTextFormat(Qt::RichText);
    // The index equals the number of labels so far, which puts the new one after them and before
    // the stretch.
    layout_->insertWidget(static_cast<int>(indicators_.size()), indicator);
    indicators_.push_back(indicator);
  }
  addresses_.assign(addresses.begin(), addresses.begin() + static_cast<std::ptrdiff_t>(hubs));
  QStringList details;
  for (std::size_t m = 0; m < hubs; ++m) {
    const QString detail = linkHealthDetails(static_cast<int>(m), addresses[m], health[m]);
    indicators_[m]->setText(indicatorText(addresses[m], health[m]));
    indicators_[m]->setToolTip(detail);
    details << detail;
  }
  setToolTip(details.join('\n'));
}

}  // namespace nuv::console

namespace nuv::console {

// Works on the labels and addresses left by the last showHealth(). Before the first one there are
// none, and only the empty tooltip is set.
void LinkHealthBar::showDisconnected() {
  QStringList details;
  for (std::size_t m = 0; m < indicators_.size() && m < addresses_.size(); ++m) {
    const QString detail =
        QString("Module %1 (address %2): not connected, its state is not known until CONNECT")
            .arg(m)
            .arg(addresses_[m]);
    indicators_[m]->setText(indicatorText(addresses_[m], kUnknownColour, "not connected"));
    indicators_[m]->setToolTip(detail);
    details << detail;
  }
  setToolTip(details.join('\n'));
}

}  // namespace nuv::console
