#include "console/panels/motor/MotorPanel.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include "console/panels/motor/MotorReadout.h"
#include "console/widgets/PanelWidgets.h"
#include "console/widgets/ReadoutAge.h"

namespace nuv::console {
namespace {

QLabel* namedLabel(const char* name, const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->setTextFormat(Qt::PlainText);
  return label;
}

QPushButton* namedButton(const char* name, const char* text, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(name);
  return button;
}

}  // namespace

MotorPanel::MotorPanel(Handlers handlers, QWidget* parent) : QFrame(parent) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(5, 5, 5, 5);
  Motor_pack = new QGroupBox("motornum", this);
  Motor_pack->setObjectName("Motor_pack");
  outer->addWidget(Motor_pack);

  auto* grid = new QGridLayout(Motor_pack);
  grid->setContentsMargins(5, 5, 5, 5);
  grid->setSpacing(10);  // 5 px around every widget

  Controls_label = namedLabel("Controls_label", "Controls:", Motor_pack);
  grid->addWidget(Controls_label, 0, 0);

  Speed_slider = new QSlider(Qt::Horizontal, Motor_pack);
  Speed_slider->setObjectName("Speed_slider");
  Speed_slider->setRange(-kFullPower, kFullPower);
  Speed_slider->setToolTip(
      QString("Power, -%1 to %1 (full forward); Speed (-1,1) is power / %1").arg(kFullPower));
  Speed_slider->setValue(0);
  Speed_slider->setMinimumWidth(kSliderMinimumWidth);
  ignoreWheel(*Speed_slider);
  grid->addWidget(Speed_slider, 0, 1);

  Speed_button = namedButton("Speed_button", "Zero", Motor_pack);
  grid->addWidget(Speed_button, 0, 2, Qt::AlignRight);

  // The entry fills its cell; "set" sits over its right end.
  Java_entry = namedEntry("Java_entry", 10, Motor_pack);
  grid->addWidget(Java_entry, 0, 3);
  Java_button = addSetButton(*grid, *Java_entry, 0, 3, "Java_button");

  Motor_values =
      namedLabel("Motor_values", motorReadout(readoutValue(0), readoutValue(0)), Motor_pack);
  Motor_values->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  showNotReadYet(*Motor_values);  // zeros until the motor is read
  grid->addWidget(Motor_values, 1, 0);

  Java_label = namedLabel("Java_label", "Speed (-1,1)", Motor_pack);
  grid->addWidget(Java_label, 1, 3);

  grid->setColumnStretch(0, 1);
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(2, 2);
  grid->setColumnStretch(3, 2);

  connect(Speed_slider, &QSlider::valueChanged, this, std::move(handlers.speed_slider_callback));
  connect(Speed_button, &QPushButton::clicked, this, std::move(handlers.speed_button_callback));
  connect(Java_button, &QPushButton::clicked, this, handlers.java_button_callback);
  connect(Java_entry, &QLineEdit::returnPressed, this, std::move(handlers.java_button_callback));
}

void MotorPanel::setCaption(int module, int motor) {
  Motor_pack->setTitle(QString("Module: %1 Motors: %2").arg(module).arg(motor));
}

void MotorPanel::showReadout(const QString& text) {
  Motor_values->setText(text);
  showRefreshed(*Motor_values);
}

}  // namespace nuv::console
