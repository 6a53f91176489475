#pragma once

#include <QFrame>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace nuv::console {

// One hub's address panel (`device_info`): "Set Address", the label "Module: <m>" and the
// address entry, whose edits follow validate_float.
class DeviceInfoPanel : public QFrame {
 public:
  DeviceInfoPanel(int module, std::function<void()> set_address_callback,
                  QWidget* parent = nullptr);

  [[nodiscard]] QString entryText() const;
  // Empties the entry and inserts the address in decimal, through the entry's validation
  // like any other edit.
  void showAddress(int address);

 private:
  QPushButton* Set_address_button;
  QLabel* device_label;
  QLineEdit* addr_entry;
};

}  // namespace nuv::console
