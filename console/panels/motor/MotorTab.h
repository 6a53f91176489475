#pragma once

#include <QPointer>
#include <vector>

#include "console/core/MotorTargets.h"
#include "console/panels/motor/MotorPanel.h"
#include "console/tabs/TabContent.h"

namespace nuv::console {

class TabHost;
struct HubSession;

// The "DC Motors" tab: one column per hub, one panel per motor channel. A motor runs at
// the constant power its panel sets, or in velocity or position mode at the target its
// panel sets; the readout of the motor touched last is refreshed at every tick.
class MotorTab : public TabContent {
 public:
  explicit MotorTab(TabHost& app);

  void build(QWidget* frame, const ConnectionInfo& hubs) override;
  void showAnswering(const std::vector<bool>& answering) override;
  void showSwitchedOff(int module, std::uint8_t motors, std::uint8_t servos) override;

 private:
  // The slider moved to `value`: mirrored into the speed entry, sent as power and
  // enable, and this motor's readout becomes the refresh job.
  void speedMotorSlider(int value, int module, int motor);
  // "Zero": the slider to 0, then power 0 and enable once more.
  void speedMotorEntry(int motor, int module);
  // "set" or Return: the typed speed moves the slider, which drives the motor.
  void javaMotorEntry(int motor, int module);
  // The mode chosen (its index in the mode choice): sent, then read back.
  void modeChosen(int mode, int module, int motor);
  // "set" or Return in the target entry: the typed target goes to the hub in the mode.
  void targetEntered(int motor, int module);
  // The refresh job, on the hub I/O thread: reads current and encoder count, and in
  // velocity or position mode the velocity or whether the move is at its target, and
  // shows them.
  void updateMotorLabels(int motor, int module, MotorTargets::Asked asked, HubSession& session);
  // The panel shows what `targets_` holds of its motor.
  void showTarget(int module, int motor, bool commandEnded);

  void installRefresh(int motor, int module);
  [[nodiscard]] MotorPanel* panel(int module, int motor) const;
  // `work`, counted among the panel's drives from now until it has run or was dropped.
  HubRunner::Work counted(int module, int motor, HubRunner::Work work);
  // Whether a command given at the panel has yet to run (or to end): the motor will do what
  // it says, whatever a report read before it shows.
  [[nodiscard]] bool commandPending(int module, int motor) const;

  TabHost& app_;
  MotorTargets targets_;
  // Motor k of hub m at m * 4 + k.
  std::vector<QPointer<MotorPanel>> Motor_packs;
  // The drives of each panel not yet run or dropped, for the panels of build() number
  // `builds_`.
  std::vector<int> drivesPending_;
  unsigned builds_ = 0;
};

}  // namespace nuv::console
