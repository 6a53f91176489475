#pragma once

#include <QFrame>
#include <functional>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

namespace nuv::console {

// The controls of one DC motor channel (`dc_motor`): a power slider from -32000 to 32000,
// "Zero", a typed speed from -1 to 1 with its "set" button, and the readout of the
// motor's current and encoder count; below them the motor's mode (constant power,
// velocity, position), the target of that mode with its "set" button, and what the hub
// confirmed of both and reports of the move.
class MotorPanel : public QFrame {
 public:
  static constexpr int kFullPower = 32000;

  struct Handlers {
    std::function<void(int)> speed_slider_callback;  // the slider's new value
    std::function<void()> speed_button_callback;     // "Zero"
    std::function<void()> java_button_callback;      // "set", or Return in the speed entry
    std::function<void(int)> mode_callback;          // the mode chosen (its index)
    std::function<void()> target_button_callback;    // "set", or Return in the target entry
  };

  explicit MotorPanel(Handlers handlers, QWidget* parent = nullptr);

  // "Module: <module> Motors: <motor>".
  void setCaption(int module, int motor);

  [[nodiscard]] QSlider& speedSlider() { return *Speed_slider; }
  [[nodiscard]] QLineEdit& speedEntry() { return *Java_entry; }
  [[nodiscard]] QComboBox& modeChoice() { return *Mode_choice; }
  [[nodiscard]] QLineEdit& targetEntry() { return *Target_entry; }
  void showReadout(const QString& text);
  // The mode's line; the target entry is usable in velocity and position only, the power
  // controls in constant power and position (where the power limits the move's speed).
  void showTarget(const QString& text, int mode);
  // What the hub last reported of the move (a readout: faded once stale); empty for none.
  void showProgress(const QString& text);

 private:
  QGroupBox* Motor_pack;
  QLabel* Controls_label;
  QSlider* Speed_slider;
  QPushButton* Speed_button;
  QLineEdit* Java_entry;
  QPushButton* Java_button;
  QLabel* Motor_values;
  QLabel* Java_label;
  QComboBox* Mode_choice;
  QLabel* Target_values;
  QLabel* Target_progress;
  QLabel* Target_label;
  QLineEdit* Target_entry;
  QPushButton* Target_button;
};

}  // namespace nuv::console
