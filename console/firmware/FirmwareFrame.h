#pragma once

#include <QFrame>
#include <functional>

class QCheckBox;
class QGridLayout;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace nuv::console {

// The Firmware tab's contents (`firmware_tab`), in a sunken frame: the text box
// `warning_block`, the version label, "Choose .bin file", "Flash" and whether it keeps the
// hub's settings, and the area that
// holds one address panel per hub.
class FirmwareFrame : public QFrame {
 public:
  struct Handlers {
    std::function<void()> firmware_bin_select;  // "Choose .bin file"
    std::function<void()> firmware_flash;       // "Flash"
  };

  explicit FirmwareFrame(Handlers handlers, QWidget* parent = nullptr);

  // Appends to the text box, which the user cannot edit; nothing is ever removed.
  void appendText(const QString& text);
  // "Interface Version: 1.2.0", then a line with the hub's firmware version.
  void showFirmwareVersion(const QString& version);
  void setFlashEnabled(bool enabled);
  // "Keep the hub's settings": Flash reads them before and writes them back after (the
  // hub's address is kept either way). On at first.
  [[nodiscard]] bool keepSettings() const;
  // Beside "Flash": the file chosen (`text`: its name, size and CRC-32), its path in the
  // tooltip.
  void showChosenFile(const QString& text, const QString& path);
  // The flasher's progress: `written` of `size` bytes (both 0: started, nothing written yet).
  void showProgress(qint64 written, qint64 size);

  // Removes the address panels; addDeviceInfo places the next ones.
  void clearDeviceInfo();
  // Puts the panel of hub `module` at row 1, column `module`, in a sunken frame.
  void addDeviceInfo(int module, QWidget& panel);

 private:
  QPlainTextEdit* warning_block;
  QLabel* firmware_label;
  QPushButton* Choose_button;
  QPushButton* Flash_button;
  QCheckBox* Flash_keep_settings;
  QLabel* Firmware_file;
  QProgressBar* Flash_progress;
  QWidget* Device_info_frame1;
  QGridLayout* deviceInfoGrid_;
};

}  // namespace nuv::console
