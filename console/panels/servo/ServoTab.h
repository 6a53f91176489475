#pragma once

#include <QPointer>
#include <vector>

#include "console/panels/servo/ServoPanel.h"
#include "console/tabs/TabContent.h"

namespace nuv::console {

class TabHost;

// The "Servo Motors" tab: one column per hub, one panel per pair of servo channels. A
// servo gets the pulse width its slider or a typed value sets, never less than 500 µs
// and never more than 2500 µs. Nothing is read back, so no refresh job is installed.
class ServoTab : public TabContent {
 public:
  explicit ServoTab(TabHost& app);

  void build(QWidget* frame, const ConnectionInfo& hubs) override;
  void showAnswering(const std::vector<bool>& answering) override;

 private:
  // The slider moved to `value` µs: mirrored into both entries, sent as pulse width and
  // enable.
  void servoSlider(int value, int module, int servo);
  // "set" or Return in the Java entry: the position 0..1 as a pulse width.
  void servoJava(int servo, int module);
  // "set" or Return in the MS entry: the pulse width in µs.
  void servoMS(int servo, int module);

  // Moves the slider to the typed width, clamped, then sends that width once more.
  void applyTypedWidth(const ServoPanel::Controls& controls, double width, int servo, int module);
  [[nodiscard]] const ServoPanel::Controls* controls(int module, int servo) const;
  // The panel that holds servo `servo` of hub `module`.
  [[nodiscard]] QPointer<ServoPanel> panel(int module, int servo) const;

  TabHost& app_;
  // Servos 2p and 2p + 1 of hub m at m * 3 + p.
  std::vector<QPointer<ServoPanel>> Servo_packs;
};

}  // namespace nuv::console
