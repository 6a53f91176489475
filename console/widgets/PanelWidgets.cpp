/*
 * Holds the helpers from which the tabs' panels are put together: number entries, sliders, "set"
 * buttons, frames and warning marks. The two marks, silent hub and unconfirmed command, are kept
 * as dynamic properties on the panel itself. Each show function updates its own mark and then
 * calls restyle(), which rebuilds style sheet and tooltip from both, so clearing one leaves the
 * other standing.
 */
#include "console/widgets/PanelWidgets.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QString>
#include <QStringList>
#include <QVBoxLayout>
#include <QVariant>
#include <algorithm>
#include <cmath>

namespace nuv::console {

std::optional<double> typedNumber(const QString& text) {
  bool ok = false;
  const double value = text.trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(value)) return std::nullopt;
  return value;
}

void writeNumber(QLineEdit& entry, double value) {
  entry.setText(QString::asprintf("%.2f", value));
}

void moveSlider(QSlider& slider, double value) {
  const double clamped = std::clamp(value, static_cast<double>(slider.minimum()),
                                    static_cast<double>(slider.maximum()));
  // Halves round upwards: 2.5 becomes 3 and -2.5 becomes -2. On a slider ending at 100, a value of
  // 120 was already clamped to 100.
  const int position = static_cast<int>(std::floor(clamped + 0.5));
  if (slider.value() == position) {
    // setValue() emits nothing when the position is unchanged, so the handlers are run by hand
    // here.
    emit slider.valueChanged(position);
  } else {
    slider.setValue(position);
  }
}

QLineEdit* namedEntry(const QString& name, int characters, QWidget* parent) {
  auto* entry = new QLineEdit(parent);
  entry->setObjectName(name);
  entry->setAccessibleName(name);
  entry->setMinimumWidth(charactersWide(*entry, characters));
  return entry;
}

QPushButton* addSetButton(QGridLayout& grid, QLineEdit& entry, int row, int column,
                          const QString& name) {
  auto* button = new QPushButton("set", grid.parentWidget());
  button->setObjectName(name);
  button->setFixedWidth(charactersWide(*button, 3 + 2));  // 3 characters, one spare each side
  grid.addWidget(button, row, column, Qt::AlignRight);
  // The button covers the right end of the entry, so the text margin is as wide as the button.
  entry.setTextMargins(0, 0, button->width(), 0);
  return button;
}

namespace {

// The look of a panel from its two marks: a hub that does not answer tints it, a command
// not confirmed frames it.
void restyle(QWidget& panel) {
  // The marks belong to the panel itself, not to every widget in it.
  if (panel.objectName().isEmpty()) panel.setObjectName("panel");
  // A plain QWidget does not paint a style sheet background without this attribute.
  panel.setAttribute(Qt::WA_StyledBackground);
  QString style;
  if (panel.property("silentHub").toBool()) style += "background-color: #ffd8d8;";
  if (panel.property("unconfirmed").toBool()) style += "border: 2px solid #c00000;";
  // The "#name" selector limits the style to the panel; a bare declaration would pass to its
  // children too.
  panel.setStyleSheet(style.isEmpty() ? QString() : "#" + panel.objectName() + " {" + style + "}");
  QStringList tips;
  if (panel.property("silentHub").toBool()) tips << panel.property("silentTip").toString();
  if (panel.property("unconfirmed").toBool()) tips << panel.property("unconfirmedTip").toString();
  panel.setToolTip(tips.join("\n"));
}

// Event filter that hands wheel events to the widget's parent and lets other events through.
class WheelToParent final : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Wheel) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget != nullptr && widget->parentWidget() != nullptr) {
      QCoreApplication::sendEvent(widget->parentWidget(), event);
    }
    // Returning true ends the event here, so the slider does not move even if it has no parent to
    // pass the turn to.
    return true;
  }
};

}  // namespace

void showHubAnswering(QWidget& panel, int module, bool answering) {
  // A property never set reads as false, so a new panel counts as answering. Calls that change
  // nothing skip the restyling.
  if (panel.property("silentHub").toBool() == !answering) return;
  panel.setProperty("silentHub", !answering);
  panel.setProperty("silentTip", QString("Module %1 does not answer: what this panel shows may "
                                         "be out of date, and commands may not reach it.")
                                     .arg(module));
  restyle(panel);
}

void showCommandConfirmed(QWidget& panel, const std::optional<std::string>& failure) {
  // A repeated failure is not skipped, because its text may differ from the one in the tooltip.
  if (!failure && !panel.property("unconfirmed").toBool()) return;
  panel.setProperty("unconfirmed", failure.has_value());
  panel.setProperty(
      "unconfirmedTip",
      failure ? "Not confirmed by the hub: " + QString::fromStdString(*failure) : QString());
  restyle(panel);
}

// The filter is a child of the slider and is deleted with it.
void ignoreWheel(QSlider& slider) { slider.installEventFilter(new WheelToParent(&slider)); }

int charactersWide(const QWidget& widget, int characters) {
  return widget.fontMetrics().averageCharWidth() * characters;
}

void addPanelFrame(QGridLayout& grid, int row, int column, QWidget& panel) {
  auto* frame = new QFrame(grid.parentWidget());
  frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  frame->setLineWidth(5);
  auto* fill = new QVBoxLayout(frame);
  fill->setContentsMargins(0, 0, 0, 0);
  // The panel becomes a child of the frame, so deleting the frame deletes it too.
  fill->addWidget(&panel);
  grid.addWidget(frame, row, column);
  grid.setRowStretch(row, 1);
  grid.setColumnStretch(column, 1);
}

}  // namespace nuv::console
