#pragma once

#include <QFrame>
#include <cstdint>
#include <optional>

class QLabel;
class QProgressBar;

namespace nuv::console {

// One analog input of a hub: its voltage as text and as a bar (`analog_single`).
class AnalogPanel : public QFrame {
 public:
  // The bar is full from this reading up.
  static constexpr int kFullScaleMillivolts = 3300;

  // Captioned "Analog 0", values "value" and an empty bar until told otherwise.
  explicit AnalogPanel(QWidget* parent = nullptr);

  void setInputNumber(int input);
  // Shows a reading in millivolts as volts; no reading shows that the input could not
  // be read.
  void showReading(std::optional<std::uint16_t> millivolts);

 private:
  QLabel* analog_label_1;
  QLabel* voltage_value_1;
  QLabel* java_value_1;
  QProgressBar* analog_scale_1;
};

}  // namespace nuv::console
