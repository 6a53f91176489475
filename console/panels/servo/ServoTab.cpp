/*
 * Builds the servo panels and turns their slider moves and typed values into pulse-width commands
 * for the hubs. The slider, position and width handlers all work in microseconds: each finds its
 * row through controls(), updates the other entries and queues work made by drive(). A drag is
 * queued under a key per servo, while a typed value is queued as a command of its own. Handlers
 * find their panel by index in Servo_packs, so the order in which build() fills that list must
 * match the lookups.
 */
#include "console/panels/servo/ServoTab.h"

#include <QGridLayout>
#include <QLineEdit>
#include <QSlider>
#include <algorithm>
#include <iostream>
#include <string>

#include "console/panels/SetThenEnable.h"
#include "console/tabs/TabHost.h"
#include "console/widgets/PanelWidgets.h"
#include "device/NUVModule.h"

namespace nuv::console {
namespace {

constexpr int kServosPerHub = static_cast<int>(Module::kServos);
constexpr int kPairsPerHub = kServosPerHub / 2;
constexpr double kSpan_us = ServoPanel::kMaxWidth_us - ServoPanel::kMinWidth_us;

// Position 0.25 gives 0.25 * 2000 + 500 = 1000 µs, and positionOf(1000) gives 0.25 back.
double widthOf(double position) { return position * kSpan_us + ServoPanel::kMinWidth_us; }
double positionOf(double width) { return (width - ServoPanel::kMinWidth_us) / kSpan_us; }
// Typed widths keep to the slider's range: nothing beyond it is sent.
double clampedWidth(double width) {
  return std::clamp(width, static_cast<double>(ServoPanel::kMinWidth_us),
                    static_cast<double>(ServoPanel::kMaxWidth_us));
}

// Pulse width, then enable, to one servo; then the panel shows whether the hub confirmed
// both.
TabHost::HubWork drive(TabHost& app, QPointer<ServoPanel> panel, int module, int servo,
                       double width) {
  return setThenEnable(
      app, panel, module, [servo](Module& hub) -> Servo& { return hub.servos()[servo]; },
      "the pulse width", [width](Servo& output) { output.setPulseWidth(width); });
}

// One slider drag per servo waits in the hub queue at a time; the latest value wins.
std::string dragKey(int module, int servo) {
  // The leading word keeps these keys apart from MotorTab's, which join the same two numbers after
  // "motor".
  return "servo " + std::to_string(module) + " " + std::to_string(servo);
}

void reportInvalid(const QString& text) {
  std::cout << "Invalid value entered: " << text.toStdString() << std::endl;
}

}  // namespace

ServoTab::ServoTab(TabHost& app) : app_(app) {}

void ServoTab::build(QWidget* frame, const ConnectionInfo& hubs) {
  Servo_packs.clear();
  auto* grid = new QGridLayout(frame);
  for (int module = 0; module < hubs.moduleCount(); ++module) {
    for (int pair = 0; pair < kPairsPerHub; ++pair) {
      // The numbers are captured by value because the callbacks outlive the loop. servoSlider
      // takes module before servo and the other two take servo first; all are ints, so a swap
      // would still compile.
      auto handlers = [this, module](int servo) {
        return ServoPanel::Handlers{
            [this, module, servo](int value) { servoSlider(value, module, servo); },
            [this, module, servo] { servoJava(servo, module); },
            [this, module, servo] { servoMS(servo, module); },
        };
      };
      auto* servoPanel = new ServoPanel(handlers(2 * pair), handlers(2 * pair + 1));
      servoPanel->setCaption(module, pair);
      addPanelFrame(*grid, pair, module, *servoPanel);
      Servo_packs.emplace_back(servoPanel);
    }
  }
}

void ServoTab::showAnswering(const std::vector<bool>& answering) {
  nuv::console::showAnswering(answering, [this](int module) {
    std::vector<QWidget*> panels;
    for (int pair = 0; pair < kPairsPerHub; ++pair) {
      const auto index = static_cast<std::size_t>(module * kPairsPerHub + pair);
      if (index < Servo_packs.size()) panels.push_back(Servo_packs[index].data());
    }
    return panels;
  });
}

void ServoTab::servoSlider(int value, int module, int servo) {
  const ServoPanel::Controls* c = controls(module, servo);
  if (c == nullptr) return;
  writeNumber(*c->Java_entry, positionOf(value));
  writeNumber(*c->Ms_entry, value);
  app_.hubWorkCoalesced(dragKey(module, servo),
                        drive(app_, panel(module, servo), module, servo, value));
  app_.replaceJobs();
}

void ServoTab::servoJava(int servo, int module) {
  const ServoPanel::Controls* c = controls(module, servo);
  if (c == nullptr) return;
  const QString text = c->Java_entry->text();
  const auto position = typedNumber(text);
  if (!position) return reportInvalid(text);
  // Clamping follows the conversion: a typed 1.2 becomes 2900 µs, then 2500.
  const double width = clampedWidth(widthOf(*position));
  writeNumber(*c->Ms_entry, width);
  applyTypedWidth(*c, width, servo, module);
}

void ServoTab::servoMS(int servo, int module) {
  const ServoPanel::Controls* c = controls(module, servo);
  if (c == nullptr) return;
  const QString text = c->Ms_entry->text();
  const auto typed = typedNumber(text);
  if (!typed) return reportInvalid(text);
  // Clamped before the position is derived, so a typed 3000 shows as 1 in the Java entry, not
  // 1.25.
  const double width = clampedWidth(*typed);
  writeNumber(*c->Java_entry, positionOf(width));
  applyTypedWidth(*c, width, servo, module);
}

void ServoTab::applyTypedWidth(const ServoPanel::Controls& c, double width, int servo, int module) {
  moveSlider(*c.Speed_slider, width);
  // The slider holds whole numbers only, so a typed position of 0.36725 reaches the servo as
  // 1234.5 µs through this command alone.
  app_.hubWork(drive(app_, panel(module, servo), module, servo, width));
  app_.replaceJobs();
}

QPointer<ServoPanel> ServoTab::panel(int module, int servo) const {
  // Servo 5 of hub 1 is at 1 * 3 + 5 / 2 = 5. A negative result turns into a huge unsigned index
  // and fails the bounds check too.
  const auto index = static_cast<std::size_t>(module * kPairsPerHub + servo / 2);
  return index < Servo_packs.size() ? Servo_packs[index] : nullptr;
}

const ServoPanel::Controls* ServoTab::controls(int module, int servo) const {
  const auto index = static_cast<std::size_t>(module * kPairsPerHub + servo / 2);
  if (index >= Servo_packs.size() || Servo_packs[index].isNull()) return nullptr;
  // Points into the panel itself, so it is valid only while that panel lives; look it up again for
  // each event.
  return &Servo_packs[index]->controls(servo % 2);
}

}  // namespace nuv::console
