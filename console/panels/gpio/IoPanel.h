#pragma once

#include <QWidget>
#include <functional>

class QGroupBox;

namespace nuv::console {

// The GPIO column of one hub (`io_box`): the analog inputs above their "POLL" button,
// the digital pins below. The tab fills the two areas with the channel panels.
class IoPanel : public QWidget {
 public:
  // `analogAdd` runs when the analog "POLL" is pressed.
  explicit IoPanel(std::function<void()> analogAdd, QWidget* parent = nullptr);

  // Captions both areas with the hub's module number.
  void setModuleNumber(int m);
  // Receives the four analog panels, stacked.
  [[nodiscard]] QWidget* analogArea() const { return innerFrame; }
  // Receives the eight digital panels, 4 rows by 2 columns.
  [[nodiscard]] QWidget* digitalArea() const { return innerFrame_1; }

 private:
  QGroupBox* analog_pack;
  QWidget* innerFrame;
  QGroupBox* digital_pack;
  QWidget* innerFrame_1;
};

}  // namespace nuv::console
