#pragma once

#include <QWidget>
#include <functional>

class QGroupBox;
class QLabel;
class QPushButton;

namespace nuv::console {

// The panel of one I2C bus of one hub: "INIT" finds out which sensor is attached and
// brings it up, "POLL" (enabled once a sensor came up) shows its readings every tick.
class i2c_chan : public QWidget {
 public:
  static constexpr const char* kDefaultDeviceText = "I2C Device (default: Color Sensor)";
  static constexpr const char* kDefaultValueText = "Value (default: R,G,B,C,Prox)";
  static constexpr const char* kInitCaption = "INIT";

  i2c_chan(QWidget* root, std::function<void()> add_col_callback,
           std::function<void()> poll_col_callback);

  QGroupBox* i2c_pack;  // its caption names the hub and the bus
  QLabel* I2C_label;
  QPushButton* Config_button;
  QPushButton* Poll_button;
  QLabel* Val_label;
  QLabel* I2C_value;
};

}  // namespace nuv::console
