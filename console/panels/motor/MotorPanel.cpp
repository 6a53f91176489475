/*
 * Builds the controls and readouts of one motor and keeps them in step with its mode. User input
 * leaves through the handlers given at construction; results come back through showTarget,
 * showProgress and showReadout, which only change widgets. showTarget decides which controls can
 * be used, and the constructor ends with it so that a new panel starts in constant power mode.
 */
#include "console/panels/motor/MotorPanel.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include "console/core/MotorTargets.h"
#include "console/panels/motor/MotorReadout.h"
#include "console/widgets/PanelWidgets.h"
#include "console/widgets/ReadoutAge.h"

namespace nuv::console {
namespace {

QLabel* namedLabel(const char* name, const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  // Plain text keeps Qt from guessing the format, so a "<" in a shown message is not taken for
  // markup.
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

  // Beside the readout: the mode with what the hub confirmed of it and of the target
  // (column 1), what the hub reports of the move over the target's caption (column 2), and
  // the speed entry's caption over the target entry (column 3).
  const auto cell = [&grid](int column) {
    // Created without a parent because addLayout hands it to the outer grid. The widgets placed in
    // it still belong to Motor_pack.
    auto* inner = new QGridLayout;
    inner->setSpacing(5);
    grid->addLayout(inner, 1, column);
    return inner;
  };
  using Mode = MotorTargets::Mode;
  QGridLayout* modeCell = cell(1);
  Mode_choice = new QComboBox(Motor_pack);
  Mode_choice->setObjectName("Mode_choice");
  Mode_choice->setAccessibleName("Mode_choice");
  // The order matters: showTarget uses a mode's number as the index in this list, so each entry
  // has to stand at the position of its enum value.
  for (const Mode mode : {Mode::ConstantPower, Mode::Velocity, Mode::Position}) {
    Mode_choice->addItem(MotorTargets::modeName(mode));
  }
  Mode_choice->setToolTip(
      "The motor's mode. Choosing one disables the motor and sets its power to 0; a velocity "
      "or position target then enables it.");
  modeCell->addWidget(Mode_choice, 0, 0);
  Target_values = namedLabel("Target_values", "", Motor_pack);
  // Wrapping lets a long message grow downwards instead of forcing its column wider.
  Target_values->setWordWrap(true);
  modeCell->addWidget(Target_values, 1, 0);

  QGridLayout* progressCell = cell(2);
  Target_progress = namedLabel("Target_progress", "", Motor_pack);
  Target_progress->setWordWrap(true);
  progressCell->addWidget(Target_progress, 0, 0);
  Target_label = namedLabel("Target_label", "", Motor_pack);
  Target_label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  progressCell->addWidget(Target_label, 1, 0);

  QGridLayout* entryCell = cell(3);
  Java_label = namedLabel("Java_label", "Speed (-1,1)", Motor_pack);
  entryCell->addWidget(Java_label, 0, 0);
  Target_entry = namedEntry("Target_entry", 10, Motor_pack);
  entryCell->addWidget(Target_entry, 1, 0);
  Target_button = addSetButton(*entryCell, *Target_entry, 1, 0, "Target_button");

  // Width is shared 1:1:2:2, so 600 px would give about 100, 100, 200 and 200, as far as the
  // minimum widths allow.
  grid->setColumnStretch(0, 1);
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(2, 2);
  grid->setColumnStretch(3, 2);

  // valueChanged also fires when code moves the slider, so a setValue from outside runs this
  // handler like a drag does. It is connected after the initial range and value are set, so
  // construction does not call it.
  connect(Speed_slider, &QSlider::valueChanged, this, std::move(handlers.speed_slider_callback));
  connect(Speed_button, &QPushButton::clicked, this, std::move(handlers.speed_button_callback));
  // The click connection takes a copy and the Return connection below moves the original. In the
  // reverse order the button would be left with a moved-from function. The target handler is
  // shared in the same way.
  connect(Java_button, &QPushButton::clicked, this, handlers.java_button_callback);
  connect(Java_entry, &QLineEdit::returnPressed, this, std::move(handlers.java_button_callback));
  // activated reports only a choice made by the user, so the setCurrentIndex in showTarget does
  // not call the mode handler again.
  connect(Mode_choice, &QComboBox::activated, this, std::move(handlers.mode_callback));
  connect(Target_button, &QPushButton::clicked, this, handlers.target_button_callback);
  connect(Target_entry, &QLineEdit::returnPressed, this,
          std::move(handlers.target_button_callback));
  // Has to come last, since it touches the combo box, both entries, their buttons and the slider.
  showTarget(QString(), static_cast<int>(Mode::ConstantPower));
}

void MotorPanel::setCaption(int module, int motor) {
  Motor_pack->setTitle(QString("Module: %1 Motors: %2").arg(module).arg(motor));
}

// An empty text clears the line and goes to forgetReadout, so that clearing does not count as a
// fresh reading.
void MotorPanel::showProgress(const QString& text) {
  Target_progress->setText(text);
  if (text.isEmpty()) {
    forgetReadout(*Target_progress);
  } else {
    showRefreshed(*Target_progress);
  }
}

// `mode` is both the list index and the enum value. Constant power enables only the power
// controls, velocity only the target controls, and position both, because there the slider limits
// the power of the move.
void MotorPanel::showTarget(const QString& text, int mode) {
  using Mode = MotorTargets::Mode;
  const auto chosen = static_cast<Mode>(mode);
  Target_values->setText(text);
  if (Mode_choice->currentIndex() != mode) Mode_choice->setCurrentIndex(mode);
  Target_label->setText(MotorTargets::targetCaption(chosen));
  const bool target = chosen != Mode::ConstantPower;
  Target_entry->setEnabled(target);
  Target_button->setEnabled(target);
  // Drops a typed target when the mode has none, so it does not reappear as input once a target
  // mode is chosen.
  if (!target) Target_entry->clear();
  const bool power = chosen != Mode::Velocity;
  Speed_slider->setEnabled(power);
  Speed_button->setEnabled(power);
  Java_entry->setEnabled(power);
  Java_button->setEnabled(power);
  // One arg call is enough, as it replaces every %1 in the text.
  Speed_slider->setToolTip(
      chosen == Mode::Position
          ? QString("Power limit of the position move, -%1 to %1").arg(kFullPower)
          : QString("Power, -%1 to %1 (full forward); Speed (-1,1) is power / %1").arg(kFullPower));
}

void MotorPanel::showReadout(const QString& text) {
  Motor_values->setText(text);
  showRefreshed(*Motor_values);
}

}  // namespace nuv::console
