/*
 * Builds the widgets for two neighbouring servo channels and passes what the user does with them
 * to handlers supplied by the caller. The constructor calls buildRow once per servo; it lays out
 * one row, connects its signals and returns the widget pointers, which rows_ keeps for controls()
 * to hand out. No value is converted or sent here: a row reports the slider's new number, or just
 * that a typed entry was submitted, and the handler has to read the text itself.
 */
#include "console/panels/servo/ServoPanel.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include "console/widgets/PanelWidgets.h"

namespace nuv::console {
namespace {

// `base` with the row's suffix: "Java_entry" -> "Java_entry_1".
QString rowName(const char* base, int row) { return QString("%1_%2").arg(base).arg(row); }

QLabel* rowLabel(const char* base, int row, const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(rowName(base, row));
  return label;
}

// One raised row of the pair: its widgets, bound to the handlers of its servo.
ServoPanel::Controls buildRow(int row, ServoPanel::Handlers handlers, QWidget* parent) {
  // These pointers own nothing. The frame belongs to `parent` and goes with it, so a Controls must
  // not be used after its panel is gone.
  ServoPanel::Controls c{};
  c.frame = new QFrame(parent);
  c.frame->setObjectName(rowName("servo", row));
  c.frame->setFrameStyle(QFrame::Panel | QFrame::Raised);
  c.frame->setLineWidth(2);
  auto* grid = new QGridLayout(c.frame);
  grid->setContentsMargins(5, 5, 5, 5);
  grid->setSpacing(10);  // 5 px around every widget

  c.Servo_num = rowLabel("Servo_num", row, QString("Servo %1").arg(row), c.frame);
  grid->addWidget(c.Servo_num, 0, 0);

  c.Speed_slider = new QSlider(Qt::Horizontal, c.frame);
  c.Speed_slider->setObjectName(rowName("Speed_slider", row));
  // The range has to come before the value: a new QSlider runs from 0 to 99 and would cut 1500
  // down to 99.
  c.Speed_slider->setRange(ServoPanel::kMinWidth_us, ServoPanel::kMaxWidth_us);
  c.Speed_slider->setValue(ServoPanel::kCentreWidth_us);
  c.Speed_slider->setMinimumWidth(kSliderMinimumWidth);
  ignoreWheel(*c.Speed_slider);
  grid->addWidget(c.Speed_slider, 0, 1);

  c.Java_entry = namedEntry(rowName("Java_entry", row), 10, c.frame);
  grid->addWidget(c.Java_entry, 0, 2);
  c.Java_button = addSetButton(*grid, *c.Java_entry, 0, 2, rowName("Java_button", row));

  c.Ms_entry = namedEntry(rowName("Ms_entry", row), 10, c.frame);
  grid->addWidget(c.Ms_entry, 0, 3);
  c.Ms_button = addSetButton(*grid, *c.Ms_entry, 0, 3, rowName("Ms_button", row));

  c.Java_label = rowLabel("Java_label", row, "Java (0,1)", c.frame);
  grid->addWidget(c.Java_label, 1, 2);
  c.Ms_label = rowLabel("Ms_label", row, "MS (500,2500)", c.frame);
  grid->addWidget(c.Ms_label, 1, 3);

  for (int column = 0; column < 4; ++column) grid->setColumnStretch(column, 1);

  // Connected after the initial value is set: building the panel sends nothing.
  QObject::connect(c.Speed_slider, &QSlider::valueChanged, c.frame,
                   std::move(handlers.slider_callback));
  // The button gets a copy of the handler and the entry, connected second, takes the original by
  // move; in the other order the button would be left with a moved-from function. With `c.frame`
  // as context, the connections end with the row.
  QObject::connect(c.Java_button, &QPushButton::clicked, c.frame, handlers.java_callback);
  QObject::connect(c.Java_entry, &QLineEdit::returnPressed, c.frame,
                   std::move(handlers.java_callback));
  QObject::connect(c.Ms_button, &QPushButton::clicked, c.frame, handlers.ms_callback);
  QObject::connect(c.Ms_entry, &QLineEdit::returnPressed, c.frame, std::move(handlers.ms_callback));
  return c;
}

}  // namespace

ServoPanel::ServoPanel(Handlers even, Handlers odd, QWidget* parent) : QFrame(parent) {
  auto* border = new QVBoxLayout(this);
  border->setContentsMargins(5, 5, 5, 5);
  servo_pack = new QGroupBox("test", this);
  servo_pack->setObjectName("servo_pack");
  border->addWidget(servo_pack);

  auto* rows = new QVBoxLayout(servo_pack);
  rows->setContentsMargins(1, 1, 1, 1);
  rows_ = {buildRow(0, std::move(even), servo_pack), buildRow(1, std::move(odd), servo_pack)};
  for (const auto& row : rows_) rows->addWidget(row.frame);
}

// Pair 2 of hub 1 shows "Module: 1 Motors: 4 & 5": the caption counts channels across the hub,
// while the rows below it are labelled 0 and 1 within the pair.
void ServoPanel::setCaption(int module, int pair) {
  // "&&" shows as one "&"; a single one would mark a keyboard shortcut instead.
  servo_pack->setTitle(
      QString("Module: %1 Motors: %2 && %3").arg(module).arg(2 * pair).arg(2 * pair + 1));
}

}  // namespace nuv::console
