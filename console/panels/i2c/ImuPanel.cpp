/*
 * Lays out the IMU panel of one hub: a title and button in the top row, then one row each for
 * orientation and gravity. The button only calls the owner's callback; I2CTab::updateImuDevice()
 * later writes the results into the two value labels.
 */
#include "console/panels/i2c/ImuPanel.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "console/widgets/PanelWidgets.h"

namespace nuv::console {
namespace {

constexpr int kPadding = 5;

// Adds a left-aligned label one row high. `box` becomes its parent and owns it, so the returned
// pointer must not outlive the box.
QLabel* addLabel(QGroupBox* box, QGridLayout* grid, const char* name, const char* text, int row,
                 int column, int columnSpan) {
  auto* label = new QLabel(text, box);
  label->setObjectName(name);
  grid->addWidget(label, row, column, 1, columnSpan, Qt::AlignLeft);
  return label;
}

}  // namespace

imu_box::imu_box(QWidget* root, std::function<void()> poll_imu_callback) : QWidget(root) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  i2c_pack = new QGroupBox("IMU", this);
  i2c_pack->setObjectName("i2c_pack");
  outer->addWidget(i2c_pack);

  auto* grid = new QGridLayout(i2c_pack);
  grid->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
  // Gaps between cells are 5 + 5 = 10 px, twice the outer margin.
  grid->setSpacing(2 * kPadding);

  Label_2 = new QLabel("IMU Sensor", i2c_pack);
  Label_2->setObjectName("Label_2");
  grid->addWidget(Label_2, 0, 0);

  Poll_button = new QPushButton("POLL", i2c_pack);
  Poll_button->setObjectName("Poll_button");
  Poll_button->setMinimumWidth(charactersWide(*Poll_button, 5));
  grid->addWidget(Poll_button, 0, 1);
  connect(Poll_button, &QPushButton::clicked, this, std::move(poll_imu_callback));

  // The captions span columns 0 and 1, below the title and the button, which leaves column 2 to
  // the values. Both values read "n/a" until the first refresh.
  Euler_label = addLabel(i2c_pack, grid, "Euler_label", "Heading, Roll, Pitch:", 1, 0, 2);
  Euler_value = addLabel(i2c_pack, grid, "Euler_value", "n/a", 1, 2, 1);
  Accel_label = addLabel(i2c_pack, grid, "Accel_label", "Gravity (m/s^2):", 2, 0, 2);
  Accel_value = addLabel(i2c_pack, grid, "Accel_value", "n/a", 2, 2, 1);
}

}  // namespace nuv::console
