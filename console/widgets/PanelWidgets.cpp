#include "console/widgets/PanelWidgets.h"

#include <QFrame>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QString>
#include <QVBoxLayout>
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
  const int position = static_cast<int>(std::floor(clamped + 0.5));
  if (slider.value() == position) {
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
  entry.setTextMargins(0, 0, button->width(), 0);
  return button;
}

int charactersWide(const QWidget& widget, int characters) {
  return widget.fontMetrics().averageCharWidth() * characters;
}

void addPanelFrame(QGridLayout& grid, int row, int column, QWidget& panel) {
  auto* frame = new QFrame(grid.parentWidget());
  frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  frame->setLineWidth(5);
  auto* fill = new QVBoxLayout(frame);
  fill->setContentsMargins(0, 0, 0, 0);
  fill->addWidget(&panel);
  grid.addWidget(frame, row, column);
  grid.setRowStretch(row, 1);
  grid.setColumnStretch(column, 1);
}

}  // namespace nuv::console
