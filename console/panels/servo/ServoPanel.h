#pragma once

#include <QFrame>
#include <array>
#include <functional>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

namespace nuv::console {

// The controls of a pair of servo channels (`servo_motor`), one raised row per servo:
// a pulse-width slider from 500 to 2500 µs, a typed position from 0 to 1 ("Java") and a
// typed pulse width ("MS"), each with its "set" button.
class ServoPanel : public QFrame {
 public:
  static constexpr int kMinWidth_us = 500;
  static constexpr int kMaxWidth_us = 2500;
  static constexpr int kCentreWidth_us = 1500;

  // The handlers of one servo of the pair.
  struct Handlers {
    std::function<void(int)> slider_callback;  // the slider's new value
    std::function<void()> java_callback;       // "set", or Return in the Java entry
    std::function<void()> ms_callback;         // "set", or Return in the MS entry
  };

  // The widgets of one servo of the pair; their names end in the row's number, _0 or _1.
  struct Controls {
    QFrame* frame;
    QLabel* Servo_num;
    QSlider* Speed_slider;
    QLineEdit* Java_entry;
    QPushButton* Java_button;
    QLineEdit* Ms_entry;
    QPushButton* Ms_button;
    QLabel* Java_label;
    QLabel* Ms_label;
  };

  // `even` drives the upper row, `odd` the lower one.
  ServoPanel(Handlers even, Handlers odd, QWidget* parent = nullptr);

  // "Module: <module> Motors: <2 pair> & <2 pair + 1>".
  void setCaption(int module, int pair);

  // Row 0 (servo_0) for the pair's even servo, row 1 (servo_1) for the odd one.
  [[nodiscard]] const Controls& controls(int row) const { return rows_.at(row); }

 private:
  QGroupBox* servo_pack;
  std::array<Controls, 2> rows_;
};

}  // namespace nuv::console
