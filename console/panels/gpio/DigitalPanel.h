#pragma once

#include <QFrame>
#include <cstdint>
#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QPushButton;

namespace nuv::console {

// One digital pin of a hub: its direction, its output level and the level read
// (`digital_single`). A pin starts shown as an input: "IN" highlighted, "POLL" enabled,
// the check box greyed and unticked.
class DigitalPanel : public QFrame {
 public:
  struct Handlers {
    std::function<void()> setInputCallback;   // "IN"
    std::function<void()> setOutputCallback;  // "OUT"
    std::function<void()> digital_set;        // a click on the check box, after it flipped
    std::function<void()> digital_poll;       // "POLL"
  };

  explicit DigitalPanel(Handlers handlers, QWidget* parent = nullptr);

  // Captions the panel with the pin number alone.
  void setPinNumber(int pin);
  // The box state: 1 while the check box is ticked, else 0.
  [[nodiscard]] int boxState() const;

  // "OUT" highlighted, "POLL" greyed, the check box enabled, neither ticked nor unticked
  // until the level the hub reports is shown (showInputRead).
  void showAsOutput();
  // "IN" highlighted, "POLL" enabled, the check box greyed with its tick as it was.
  void showAsInput();
  // Ticks the box for a non-zero level read (an input's level, or the level an output
  // drives); no level shows that the pin could not be read.
  void showInputRead(std::optional<std::uint8_t> level);
  // How often the direction shown changed ("IN" or "OUT" pressed).
  [[nodiscard]] int directionChanges() const { return directionChanges_; }

 private:
  void showDirection(QPushButton* selected, QPushButton* other);

  QLabel* digital_label_1;
  QPushButton* input_button;
  QPushButton* output_button;
  QCheckBox* Checkbutton_1;
  QPushButton* poll_button;
  int directionChanges_ = 0;
};

}  // namespace nuv::console
