#pragma once

#include <functional>
#include <vector>

#include "console/tabs/TabContent.h"
#include "console/tabs/TabHost.h"

namespace nuv::console {

class AnalogPanel;
class DigitalPanel;
class IoPanel;

// The "GPIO Control" tab: one column per hub with its four analog inputs and its eight
// digital pins, and the handlers of their buttons. Handlers run on the GUI thread and
// post their hub part; refresh jobs run on the hub I/O thread and show what they read
// through the GUI thread.
class GpioTab : public TabContent {
 public:
  static constexpr int kAnalogInputs = static_cast<int>(Module::kAnalogInputs);
  static constexpr int kDigitalPins = static_cast<int>(Module::kDigitalPins);

  explicit GpioTab(TabHost& app);

  void build(QWidget* frame, const ConnectionInfo& hubs) override;
  void showAnswering(const std::vector<bool>& answering) override;

  // Analog "POLL" of hub m: the keep-alive job, then analogUpdate(m).
  void analogAdd(int m);
  // The refresh job of hub m's analog inputs: reads inputs 0 to 3 and shows them.
  [[nodiscard]] TabHost::Job analogUpdate(int m) const;
  // "IN", "OUT" and the check box of pin d of hub m.
  void digitalSetAsInput(int m, int d);
  void digitalSetAsOutput(int m, int d);
  void digitalSetCallback(int m, int d);
  // Digital "POLL" of pin d of hub m: the keep-alive job, then digitalUpdate(m, d).
  void digitalAdd(int m, int d);
  // The refresh job of pin d of hub m: reads its input level and shows it in the box.
  [[nodiscard]] TabHost::Job digitalUpdate(int m, int d) const;

  // The panels of the last CONNECT.
  [[nodiscard]] IoPanel* ioPanel(int m) const;
  [[nodiscard]] AnalogPanel* analogPanel(int m, int input) const;
  [[nodiscard]] DigitalPanel* digitalPanel(int m, int pin) const;

 private:
  // Posts `work` on pin d of hub m to the hub I/O thread; the panel then shows whether the
  // hub confirmed it (`what`: "the output level").
  void pinWork(int m, int d, const char* what, std::function<void(DIOPin&)> work);

  TabHost& app_;
  std::vector<IoPanel*> IO_packs;             // hub m at m
  std::vector<AnalogPanel*> Analog_panels;    // input i of hub m at m * 4 + i
  std::vector<DigitalPanel*> Digital_panels;  // pin d of hub m at m * 8 + d
};

}  // namespace nuv::console
