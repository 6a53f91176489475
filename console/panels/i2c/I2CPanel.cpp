/*
 * Lays out one bus panel: the device caption and both buttons in the top row, the value caption
 * and the readout below. The panel only forwards clicks; its owner changes captions, readout and
 * button state through the public widget pointers. The widgets are Qt children of the panel and
 * are deleted with it, so those pointers must not outlive it.
 */
#include "console/panels/i2c/I2CPanel.h"

#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "console/widgets/PanelWidgets.h"
#include "console/widgets/ReadoutLabel.h"

namespace nuv::console {
namespace {

constexpr int kPadding = 5;

}  // namespace

i2c_chan::i2c_chan(QWidget* root, std::function<void()> add_col_callback,
                   std::function<void()> poll_col_callback)
    : QWidget(root) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  i2c_pack = new QGroupBox("test", this);
  i2c_pack->setObjectName("i2c_pack");
  outer->addWidget(i2c_pack);
  auto* packLayout = new QVBoxLayout(i2c_pack);
  packLayout->setContentsMargins(1, 1, 1, 1);

  auto* raised = new QFrame(i2c_pack);
  raised->setFrameShape(QFrame::Panel);
  raised->setFrameShadow(QFrame::Raised);
  raised->setLineWidth(2);
  packLayout->addWidget(raised);

  auto* grid = new QGridLayout(raised);
  grid->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
  grid->setSpacing(2 * kPadding);

  I2C_label = new QLabel(kDefaultDeviceText, raised);
  I2C_label->setObjectName("I2C_label");
  grid->addWidget(I2C_label, 0, 0);

  Config_button = new QPushButton(kInitCaption, raised);
  Config_button->setObjectName("Config_button");
  // Six characters leave room for "INIT" as well as for the "Wait" that replaces it during a
  // probe.
  Config_button->setMinimumWidth(charactersWide(*Config_button, 6));
  grid->addWidget(Config_button, 0, 1);
  connect(Config_button, &QPushButton::clicked, this, std::move(add_col_callback));

  Poll_button = new QPushButton("POLL", raised);
  Poll_button->setObjectName("Poll_button");
  Poll_button->setMinimumWidth(charactersWide(*Poll_button, 10));
  // Stays disabled until I2CTab::showProbe reports a sensor that came up; a later "INIT" that
  // fails does not disable it again.
  Poll_button->setEnabled(false);
  grid->addWidget(Poll_button, 0, 2);
  connect(Poll_button, &QPushButton::clicked, this, std::move(poll_col_callback));

  Val_label = new QLabel(kDefaultValueText, raised);
  Val_label->setObjectName("Val_label");
  grid->addWidget(Val_label, 3, 0, Qt::AlignLeft);

  // 12 characters wide (the width of a "0" each), wider for a longer reading.
  I2C_value = new ReadoutLabel("n/a", QString(12, '0'), raised);
  I2C_value->setObjectName("I2C_value");
  // Spans the columns of both buttons, so a long reading does not widen one of them alone.
  grid->addWidget(I2C_value, 3, 1, 1, 2);
}

}  // namespace nuv::console
