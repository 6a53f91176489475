/*
 * Keeps each port's device path as item data, empty for the first entry, so the choice is read
 * from the data and not from the label. Opening the list calls wantsPorts, and showPorts()
 * rebuilds the entries around the current choice.
 */
#include "console/app/PortPicker.h"

#include <QSignalBlocker>

namespace nuv::console {

PortPicker::PortPicker(QWidget* parent) : QComboBox(parent) {
  setObjectName("Port_picker");
  setSizeAdjustPolicy(QComboBox::AdjustToContents);
  setToolTip(
      "The serial port the next CONNECT opens: the first hub port found, or the one "
      "chosen here (the list shows the hub ports found when it opens)");
  addItem(kAnyPort, QString());
}

void PortPicker::showPorts(const std::vector<comPort>& ports) {
  const QString chosen = chosenPort();
  {
    // Clearing and refilling moves the current index; listeners must not take that for a new
    // choice.
    const QSignalBlocker quiet(this);
    clear();
    addItem(kAnyPort, QString());
    for (const auto& port : ports) {
      const QString path = QString::fromStdString(port.getName());
      addItem(QString("%1 (%2)").arg(path, QString::fromStdString(port.getSN())), path);
    }
    if (!chosen.isEmpty() && findData(chosen) < 0) addItem(chosen, chosen);
    setCurrentIndex(std::max(0, findData(chosen)));
  }
  // Index 0 is the any-port entry and -1 means not found, so only a listed device passes.
  if (chosen.isEmpty() && !remembered_.isEmpty() && findData(remembered_) > 0) {
    setCurrentIndex(findData(remembered_));  // tells who listens
  }
}

void PortPicker::choose(const QString& path) {
  if (path.isEmpty()) return setCurrentIndex(0);
  if (findData(path) < 0) addItem(path, path);
  setCurrentIndex(findData(path));
}

QString PortPicker::chosenPort() const { return currentData().toString(); }

void PortPicker::showPopup() {
  if (wantsPorts) wantsPorts();
  QComboBox::showPopup();
}

}  // namespace nuv::console
