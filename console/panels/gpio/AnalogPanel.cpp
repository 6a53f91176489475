/*
 * Builds the caption, two text readouts and bar of one analog input, then updates them from each
 * reading. The constructor creates the widgets once with placeholder contents, and showReading
 * changes only what they show, so it can be called repeatedly. Both texts come from one converted
 * string, while the bar works in millivolts.
 */
#include "console/panels/gpio/AnalogPanel.h"

#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <algorithm>

#include "console/panels/gpio/ReadoutText.h"
#include "console/widgets/PanelWidgets.h"
#include "console/widgets/ReadoutAge.h"
#include "console/widgets/ReadoutLabel.h"

namespace nuv::console {
namespace {

QLabel* namedLabel(const char* name, const char* text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  return label;
}

// A readout showing "value" until the first reading, as wide as `widest` at least.
QLabel* namedReadout(const char* name, const char* widest, QWidget* parent) {
  auto* readout = new ReadoutLabel("value", widest, parent);
  readout->setObjectName(name);
  return readout;
}

}  // namespace

AnalogPanel::AnalogPanel(QWidget* parent) : QFrame(parent) {
  setObjectName("analog_panel");
  setFrameStyle(QFrame::Box | QFrame::Raised);  // a ridge
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(5, 5, 5, 5);

  analog_label_1 = namedLabel("analog_label_1", "Analog 0", this);
  grid->addWidget(analog_label_1, 0, 0, Qt::AlignLeft);

  auto* readout = new QWidget(this);
  auto* row = new QGridLayout(readout);
  row->setContentsMargins(0, 5, 0, 5);
  row->addWidget(namedLabel("voltage_label_1", "Voltage: ", readout), 1, 0);
  // Wide enough for any reading below 10 V, so the bar stays put as readings change.
  voltage_value_1 = namedReadout("voltage_value_1", "0.000 volts", readout);
  row->addWidget(voltage_value_1, 1, 1);
  row->addWidget(namedLabel("java_label_1", "Java: ", readout), 1, 2);
  java_value_1 = namedReadout("java_value_1", "0.000", readout);
  row->addWidget(java_value_1, 1, 3);
  analog_scale_1 = new QProgressBar(readout);
  analog_scale_1->setObjectName("analog_scale_1");
  analog_scale_1->setOrientation(Qt::Horizontal);
  analog_scale_1->setRange(0, kFullScaleMillivolts);
  analog_scale_1->setValue(0);
  analog_scale_1->setTextVisible(false);
  analog_scale_1->setFixedWidth(100);
  row->addWidget(analog_scale_1, 1, 4);
  // Column 5 holds no widget: it takes up the spare width, so the readouts and the bar stay packed
  // to the left.
  row->setColumnStretch(5, 1);
  grid->addWidget(readout, 1, 0);
}

void AnalogPanel::setInputNumber(int input) {
  analog_label_1->setText(QString("Analog %1").arg(input));
}

void AnalogPanel::showReading(std::optional<std::uint16_t> millivolts) {
  // Runs before the check for a missing reading, so a failed read also marks all three widgets as
  // refreshed.
  for (QWidget* readout :
       std::initializer_list<QWidget*>{voltage_value_1, java_value_1, analog_scale_1}) {
    showRefreshed(*readout);
  }
  if (!millivolts) {
    voltage_value_1->setText(kNoAnswerText);
    java_value_1->setText(kNoAnswerText);
    // Differs from a reading of 0 mV, which sets the value 0; the next reading's setValue ends
    // this state.
    analog_scale_1->reset();  // shows no value at all
    return;
  }
  const auto volts = QString::fromStdString(voltsText(*millivolts));
  voltage_value_1->setText(volts + " volts");
  java_value_1->setText(volts);
  // QProgressBar ignores a value outside its range, so without the cap a reading of 3500 would
  // leave the bar at its previous value instead of full at 3300. The explicit int is needed
  // because the two arguments differ in type.
  analog_scale_1->setValue(std::min<int>(*millivolts, kFullScaleMillivolts));
}

}  // namespace nuv::console
