#pragma once

#include <QFrame>
#include <functional>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

namespace nuv::console {

// The controls of one DC motor channel (`dc_motor`): a power slider from -32000 to 32000,
// "Zero", a typed speed from -1 to 1 with its "set" button, and the readout of the
// motor's current and encoder count.
class MotorPanel : public QFrame {
 public:
  static constexpr int kFullPower = 32000;

  struct Handlers {
    std::function<void(int)> speed_slider_callback;  // the slider's new value
    std::function<void()> speed_button_callback;     // "Zero"
    std::function<void()> java_button_callback;      // "set", or Return in the speed entry
  };

  explicit MotorPanel(Handlers handlers, QWidget* parent = nullptr);

  // "Module: <module> Motors: <motor>".
  void setCaption(int module, int motor);

  [[nodiscard]] QSlider& speedSlider() { return *Speed_slider; }
  [[nodiscard]] QLineEdit& speedEntry() { return *Java_entry; }
  void showReadout(const QString& text);

 private:
  QGroupBox* Motor_pack;
  QLabel* Controls_label;
  QSlider* Speed_slider;
  QPushButton* Speed_button;
  QLineEdit* Java_entry;
  QPushButton* Java_button;
  QLabel* Motor_values;
  QLabel* Java_label;
};

}  // namespace nuv::console
