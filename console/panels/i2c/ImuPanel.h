#pragma once

#include <QWidget>
#include <functional>

class QGroupBox;
class QLabel;
class QPushButton;

namespace nuv::console {

// The panel of a hub's IMU: "POLL" brings the IMU up and shows its orientation and
// gravity vector every tick.
class imu_box : public QWidget {
 public:
  imu_box(QWidget* root, std::function<void()> poll_imu_callback);

  QGroupBox* i2c_pack;
  QLabel* Label_2;
  QPushButton* Poll_button;
  QLabel* Euler_label;
  QLabel* Euler_value;
  QLabel* Accel_label;
  QLabel* Accel_value;
};

}  // namespace nuv::console
