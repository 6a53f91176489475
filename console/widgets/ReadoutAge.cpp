/*
 * Keeps each readout's state in dynamic properties of the widget itself, so any QWidget can serve
 * as a readout and no separate list has to follow its lifetime. A refresh stamps the time. A later
 * sweep over a parent widget compares the stamps with a limit and fades the older readouts, and
 * the next refresh takes the fade off and puts the saved tooltip back.
 */
#include "console/widgets/ReadoutAge.h"

#include <QGraphicsOpacityEffect>
#include <QVariant>
#include <QWidget>

namespace nuv::console {
namespace {

constexpr const char* kReadAt = "nuvReadAt";  // ticks of ReadoutClock, when last refreshed
constexpr const char* kStale = "stale";
constexpr const char* kOwnTip = "nuvOwnToolTip";  // the readout's tooltip while fresh
constexpr double kStaleOpacity = 0.4;

ReadoutClock::rep ticksOf(ReadoutClock::time_point time) { return time.time_since_epoch().count(); }

ReadoutClock::time_point timeOf(const QVariant& ticks) {
  return ReadoutClock::time_point(ReadoutClock::duration(ticks.toLongLong()));
}

QString staleTip(ReadoutClock::duration age) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(age).count();
  return QString(
             "Not refreshed: last read %1 s ago. Only the panel touched last is read at every "
             "tick; use this panel's control or POLL to read it again.")
      .arg(seconds);
}

// Faded; the tooltip it had while fresh is kept for its return.
void markStale(QWidget& readout) {
  // A second call must stop here: it would save the stale tooltip as the readout's own, and the
  // next refresh would restore the wrong text.
  if (readout.property(kStale).toBool()) return;
  readout.setProperty(kStale, true);
  readout.setProperty(kOwnTip, readout.toolTip());
  auto* fade = new QGraphicsOpacityEffect(&readout);
  fade->setOpacity(kStaleOpacity);
  readout.setGraphicsEffect(fade);
}

}  // namespace

void showRefreshed(QWidget& readout) {
  // Stamped before the early return, so that a readout that is already fresh gets its new time
  // too.
  readout.setProperty(kReadAt, QVariant::fromValue<qlonglong>(ticksOf(ReadoutClock::now())));
  if (!readout.property(kStale).toBool()) return;
  readout.setProperty(kStale, false);
  // Passing null makes Qt delete the fade effect as well as remove it.
  readout.setGraphicsEffect(nullptr);
  readout.setToolTip(readout.property(kOwnTip).toString());
}

void showNotReadYet(QWidget& readout) {
  markStale(readout);
  readout.setToolTip("Not read yet: this panel's control or its POLL has it read at every tick.");
}

void forgetReadout(QWidget& readout) {
  showRefreshed(readout);
  // This must follow showRefreshed(), which has just stamped the time; an invalid QVariant removes
  // the property, and the sweep then skips the widget.
  readout.setProperty(kReadAt, QVariant());
}

void markStaleReadouts(QWidget& root, ReadoutClock::time_point since) {
  const auto now = ReadoutClock::now();
  for (QWidget* readout : root.findChildren<QWidget*>()) {
    const QVariant readAt = readout->property(kReadAt);
    // A readout never stamped is skipped and so keeps its "Not read yet" tooltip.
    if (!readAt.isValid() || timeOf(readAt) >= since) continue;
    markStale(*readout);
    // Written on every sweep, also for a readout already faded, so the age goes on counting; it is
    // cut to whole seconds, 2.9 s showing as 2.
    readout->setToolTip(staleTip(now - timeOf(readAt)));
  }
}

bool readoutIsStale(const QWidget& readout) { return readout.property(kStale).toBool(); }

}  // namespace nuv::console
