/*
 * Builds the two stacked group boxes of a hub's GPIO column and leaves an empty widget in each for
 * the tab to fill. A press of the analog "POLL" goes straight to the function given at
 * construction, so the panel itself keeps no readings and no hub state. The boxes carry general
 * titles until setModuleNumber is called.
 */
#include "console/panels/gpio/IoPanel.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>

namespace nuv::console {
namespace {

// The area comes without a layout, so the code that fills it has to install one.
QWidget* namedArea(const char* name, QWidget* parent) {
  auto* area = new QWidget(parent);
  area->setObjectName(name);
  return area;
}

}  // namespace

IoPanel::IoPanel(std::function<void()> analogAdd, QWidget* parent) : QWidget(parent) {
  setObjectName("io_box");
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);

  analog_pack = new QGroupBox("Analog I/O", this);
  analog_pack->setObjectName("analog_pack");
  auto* analog = new QGridLayout(analog_pack);
  analog->setContentsMargins(5, 5, 5, 5);
  innerFrame = namedArea("innerFrame", analog_pack);
  analog->addWidget(innerFrame, 0, 0);
  auto* poll = new QPushButton("POLL", analog_pack);
  poll->setObjectName("Button_1");
  analog->addWidget(poll, 1, 0);
  connect(poll, &QPushButton::clicked, this, std::move(analogAdd));
  grid->addWidget(analog_pack, 0, 0);

  digital_pack = new QGroupBox("Digital I/O", this);
  digital_pack->setObjectName("digital_pack");
  auto* digital = new QGridLayout(digital_pack);
  digital->setContentsMargins(5, 5, 5, 5);
  innerFrame_1 = namedArea("innerFrame_1", digital_pack);
  digital->addWidget(innerFrame_1, 0, 0);
  grid->addWidget(digital_pack, 1, 0);
}

void IoPanel::setModuleNumber(int m) {
  analog_pack->setTitle(QString("Analog Inputs Module: %1").arg(m));
  digital_pack->setTitle(QString("Digital Input/Outputs Module: %1").arg(m));
}

}  // namespace nuv::console
