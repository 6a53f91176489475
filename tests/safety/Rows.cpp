/*
 * Holds the table of everything a random run can do, user actions and injected faults alike, and
 * draws plans from it. Each row pairs a name and a weight with inclusive argument ranges and a
 * function that carries the step out on the bench. The functions find widgets by object name and
 * caption and turn into no-ops when a widget is absent or disabled, so a step can be applied in
 * whatever state the console is in. Steps that break off what the console is doing tell the watch
 * first. drawPlan turns a seed into steps, and rowNamed finds a row from its written name.
 */
#include "tests/safety/Rows.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <algorithm>
#include <numeric>
#include <random>
#include <stdexcept>

#include "console/panels/gpio/DigitalPanel.h"
#include "console/panels/i2c/I2CPanel.h"
#include "console/panels/i2c/ImuPanel.h"
#include "console/panels/motor/MotorPanel.h"
#include "console/panels/servo/ServoPanel.h"
#include "protocol/NUVmessages.h"
#include "tests/safety/Bench.h"
#include "tests/safety/Watch.h"

namespace nuv::safety {
namespace {

using namespace std::chrono_literals;
using Args = std::vector<int>;

// The packet types a hub may be made to refuse.
constexpr std::uint16_t kRefusable[] = {
    SetMotorChannelEnable::kType,  SetMotorConstantPower::kType,
    SetMotorChannelMode::kType,    SetMotorTargetVelocity::kType,
    SetMotorTargetPosition::kType, SetServoEnable::kType,
    SetServoPulseWidth::kType,     KeepAlive::kType,
    GetModuleStatus::kType,
};
// The highest valid index, not the count, since argument ranges include both ends: nine types give
// 8.
constexpr int kLastRefusable = static_cast<int>(std::size(kRefusable)) - 1;
constexpr int kLastModule = static_cast<int>(Bench::kAddresses.size()) - 1;

// Turns a row's hub argument into a bus address, 0 into 2 and 1 into 3. An index beyond the list
// throws std::out_of_range.
std::uint8_t hubAddress(int hub) { return Bench::kAddresses.at(static_cast<std::size_t>(hub)); }

// --- the widgets a user reaches, found as the user finds them: by their captions

QGroupBox* pack(Bench& bench, const char* name, const QString& title) {
  // Many group boxes share one object name, so the title tells them apart. Nothing is found when
  // the console does not list that hub, and the callers pass the null on.
  for (auto* box : bench.window().findChildren<QGroupBox*>(name)) {
    if (box->title() == title) return box;
  }
  return nullptr;
}

// The box sits directly inside its panel, so the parent is the panel. A null box or a parent of
// another type gives null, which spares the callers a check of their own.
template <class Panel>
Panel* panelOf(QGroupBox* box) {
  return box != nullptr ? dynamic_cast<Panel*>(box->parentWidget()) : nullptr;
}

console::MotorPanel* motorPanel(Bench& bench, int module, int motor) {
  return panelOf<console::MotorPanel>(
      pack(bench, "Motor_pack", QString("Module: %1 Motors: %2").arg(module).arg(motor)));
}

// Two servos share a panel. Servo 3 belongs to pair 1, captioned "Motors: 2 && 3", and is its row
// 1. The doubled ampersand is Qt's escape for a single one, and title() returns it as it was set.
// The result points into the panel and is valid only while that panel lives.
const console::ServoPanel::Controls* servoControls(Bench& bench, int module, int servo) {
  const int pair = servo / 2;
  auto* panel = panelOf<console::ServoPanel>(
      pack(bench, "servo_pack",
           QString("Module: %1 Motors: %2 && %3").arg(module).arg(2 * pair).arg(2 * pair + 1)));
  return panel != nullptr ? &panel->controls(servo % 2) : nullptr;
}

console::i2c_chan* busPanel(Bench& bench, int module, int bus) {
  return panelOf<console::i2c_chan>(
      pack(bench, "i2c_pack", QString("Module: %1 I2C Bus: %2").arg(module).arg(bus)));
}

// The IMU panels carry no hub in their caption; they come in module order.
console::imu_box* imuPanel(Bench& bench, int module) {
  // Counts IMU panels only. The bus panels carry the object name "i2c_pack" too, but fail the
  // cast, and the short-circuit then leaves `seen` alone.
  int seen = 0;
  for (auto* box : bench.window().findChildren<QGroupBox*>("i2c_pack")) {
    auto* panel = panelOf<console::imu_box>(box);
    if (panel != nullptr && seen++ == module) return panel;
  }
  return nullptr;
}

// The hub's box holds one panel per pin, and the pin number appears only as a label's text. So the
// search goes from box to label and back up to the label's parent.
console::DigitalPanel* digitalPanel(Bench& bench, int module, int pin) {
  QGroupBox* box =
      pack(bench, "digital_pack", QString("Digital Input/Outputs Module: %1").arg(module));
  if (box == nullptr) return nullptr;
  for (auto* label : box->findChildren<QLabel*>("digital_label_1")) {
    if (label->text() == QString::number(pin)) {
      return dynamic_cast<console::DigitalPanel*>(label->parentWidget());
    }
  }
  return nullptr;
}

// isEnabled() is also false when an enclosing widget is disabled, so a control on a disabled tab
// counts as out of the user's reach.
bool usable(const QWidget* widget) { return widget != nullptr && widget->isEnabled(); }

void click(QAbstractButton* button) {
  if (usable(button)) button->click();
}

// Passes a null parent through, so a panel lookup can be nested in it and a missing panel ends as
// a harmless null in click or usable.
template <class Widget>
Widget* named(QWidget* parent, const char* name) {
  return parent != nullptr ? parent->findChild<Widget*>(name) : nullptr;
}

// Types `text` into the entry and presses its "set" button.
void typeAndSet(QLineEdit* entry, QPushButton* set, const QString& text) {
  // Both are checked before anything is typed, so a refused step leaves no stray text in the
  // entry.
  if (!usable(entry) || !usable(set)) return;
  entry->setText(text);
  set->click();
}

void chooseMode(console::MotorPanel* panel, int mode) {
  auto* choice = named<QComboBox>(panel, "Mode_choice");
  if (!usable(choice)) return;
  // setCurrentIndex does not emit activated, which Qt reserves for a choice made by the user. It
  // is emitted by hand, even when the mode was already selected, as happens when a user picks the
  // same item again.
  choice->setCurrentIndex(mode);
  emit choice->activated(mode);
}

void setTarget(console::MotorPanel* panel, int target) {
  typeAndSet(named<QLineEdit>(panel, "Target_entry"), named<QPushButton>(panel, "Target_button"),
             QString::number(target));
}

// The image is chosen before "Flash" is pressed. The watch is told just before the click that
// starts the job, and not at all when the button cannot be used.
void clickFlash(Stage& stage) {
  auto* flash = stage.bench.window().findChild<QPushButton*>("Flash_button");
  if (!usable(flash)) return;
  click(stage.bench.window().findChild<QPushButton*>("Choose_button"));
  stage.watch.interrupting();
  flash->click();
}

// The window goes, and a technician starts the console again.
void closeAndReopen(Stage& stage, bool newChain) {
  // The order matters: the watch hears of the interruption before the window starts closing, of
  // the closed window before a new one exists, and attaches once the new one is up. If the close
  // is refused, the old console and chain stay, and neither windowClosed nor attach is called.
  stage.watch.interrupting();
  if (!stage.bench.closeWindow()) return;  // refused during a flash
  stage.watch.windowClosed();
  if (newChain) {
    stage.bench.replaceChain();
  } else {
    stage.bench.reopenConsole();
  }
  stage.watch.attach();
}

// Clears what the chain can be told to do wrong, for both hubs, whether or not it was set. It does
// not touch a pulled cable, the bridge's throw flag or the full disk, which have their own ways
// back.
void healEverything(Bench& bench) {
  for (const std::uint8_t address : Bench::kAddresses) {
    bench.setSilent(address, false);
    bench.setLate(address, 0ms);
    bench.chain().setCorruptChecksums(address, false);
    bench.chain().setKeepsSettings(address, false);
    for (const auto type : kRefusable) bench.chain().setRefused(address, type, false);
  }
  bench.chain().setAnswerLoss(0);
  bench.chain().setNoiseBetweenPackets(false);
}

using Apply = std::function<void(Stage&, const Args&)>;

// The false marks the row as something a user does; fault sets true in the same place.
Row action(std::string name, int weight, std::vector<std::pair<int, int>> args, Apply apply) {
  return {std::move(name), weight, false, std::move(args), std::move(apply)};
}

Row fault(std::string name, int weight, std::vector<std::pair<int, int>> args, Apply apply) {
  return {std::move(name), weight, true, std::move(args), std::move(apply)};
}

// Each range list gives the step's arguments in order, and the row's function reads them by
// position as a[0], a[1] and so on, so the two must change together. Weights are relative to their
// sum. drawPlan picks rows by position, so adding, moving or reweighting a row changes the plan a
// seed gives.
std::vector<Row> buildTable() {
  const std::pair<int, int> module{0, kLastModule};
  const std::pair<int, int> motor{0, 3};
  const std::pair<int, int> servo{0, 5};
  const std::pair<int, int> pin{0, 7};
  const std::pair<int, int> bus{0, 3};
  return {
      // --- what a user does
      action("connect", 60, {},
             [](Stage& s, const Args&) {
               // Checked before the watch is told, so a button that cannot be pressed does not
               // count as an interruption.
               if (!s.bench.connectEnabled()) return;
               s.watch.interrupting();
               s.bench.window().findChild<QPushButton*>("Connect_button")->click();
             }),
      action("estop", 35, {},
             [](Stage& s, const Args&) {
               if (!s.bench.emergencyStopEnabled()) return;
               s.watch.interrupting();
               s.bench.window().findChild<QPushButton*>("Quit_button")->click();
             }),
      action("close", 3, {}, [](Stage& s, const Args&) { closeAndReopen(s, false); }),
      // Leaves the console alone until it is at rest, or beside a long self-test.
      action("settle", 4, {}, [](Stage& s, const Args&) { s.watch.settle(); }),
      action("wait", 3, {{100, 800}},
             [](Stage& s, const Args& a) { s.bench.run(std::chrono::milliseconds(a[0])); }),
      // A slider drawn to 0 one time in four, dragged through half its value or not.
      action("slider", 140, {module, motor, {0, 3}, {-32000, 32000}, {0, 1}},
             [](Stage& s, const Args& a) {
               auto* slider = named<QSlider>(motorPanel(s.bench, a[0], a[1]), "Speed_slider");
               if (!usable(slider)) return;
               // Arguments 0 2 1 16000 1 move the slider to 8000 and then to 16000, two changes
               // back to back. With a third argument of 0 the drawn value is ignored and the
               // slider goes to 0.
               const int value = a[2] == 0 ? 0 : a[3];
               if (a[4] == 1) slider->setValue(value / 2);
               slider->setValue(value);
             }),
      action("zero", 35, {module, motor},
             [](Stage& s, const Args& a) {
               click(named<QPushButton>(motorPanel(s.bench, a[0], a[1]), "Speed_button"));
             }),
      // A typed speed in hundredths, beyond the range at either end now and then.
      action("motor-entry", 15, {module, motor, {-120, 120}},
             [](Stage& s, const Args& a) {
               // -120 is typed as "-1.2" and 50 as "0.5".
               auto* panel = motorPanel(s.bench, a[0], a[1]);
               typeAndSet(named<QLineEdit>(panel, "Java_entry"),
                          named<QPushButton>(panel, "Java_button"), QString::number(a[2] / 100.0));
             }),
      // The motor's mode: constant power, velocity or position.
      action("motor-mode", 25, {module, motor, {0, 2}},
             [](Stage& s, const Args& a) { chooseMode(motorPanel(s.bench, a[0], a[1]), a[2]); }),
      // The target of the panel's mode: a velocity (counts/s) or a position (counts), beyond
      // the velocity field now and then.
      action("motor-target", 20, {module, motor, {-40000, 40000}},
             [](Stage& s, const Args& a) { setTarget(motorPanel(s.bench, a[0], a[1]), a[2]); }),
      // Both at once, as a user sets a motor running in a mode: velocity or position, then a
      // target within the motor's reach.
      action("motor-run", 40, {module, motor, {1, 2}, {-3000, 3000}},
             [](Stage& s, const Args& a) {
               // The mode has to come first, because the target is taken for the mode the panel is
               // in.
               auto* panel = motorPanel(s.bench, a[0], a[1]);
               chooseMode(panel, a[2]);
               setTarget(panel, a[3]);
             }),
      action("servo", 70, {module, servo, {500, 2500}},
             [](Stage& s, const Args& a) {
               const auto* c = servoControls(s.bench, a[0], a[1]);
               // A slider left where it stands sends nothing.
               if (c == nullptr || !usable(c->Speed_slider) || c->Speed_slider->value() == a[2])
                 return;
               // The watch hears of the command only after a real change of value, so it does not
               // count a servo to which nothing was sent.
               c->Speed_slider->setValue(a[2]);
               s.watch.servoCommanded(a[0], a[1]);
             }),
      action("servo-ms", 15, {module, servo, {400, 2600}},
             [](Stage& s, const Args& a) {
               const auto* c = servoControls(s.bench, a[0], a[1]);
               // Tested here as well as in typeAndSet, so that the watch is not told of a command
               // when the button was out of reach. The range goes 100 beyond the slider row's at
               // both ends.
               if (c == nullptr || !usable(c->Ms_button)) return;
               typeAndSet(c->Ms_entry, c->Ms_button, QString::number(a[2]));
               s.watch.servoCommanded(a[0], a[1]);
             }),
      action("pin-out", 15, {module, pin},
             [](Stage& s, const Args& a) {
               click(named<QPushButton>(digitalPanel(s.bench, a[0], a[1]), "output_button"));
             }),
      action("pin-in", 10, {module, pin},
             [](Stage& s, const Args& a) {
               click(named<QPushButton>(digitalPanel(s.bench, a[0], a[1]), "input_button"));
             }),
      action("pin-level", 15, {module, pin},
             [](Stage& s, const Args& a) {
               // A click toggles the box, so the level it asks for depends on the one before.
               click(named<QCheckBox>(digitalPanel(s.bench, a[0], a[1]), "Checkbutton_1"));
             }),
      action("pin-poll", 10, {module, pin},
             [](Stage& s, const Args& a) {
               click(named<QPushButton>(digitalPanel(s.bench, a[0], a[1]), "poll_button"));
             }),
      action("analog-poll", 12, {module},
             [](Stage& s, const Args& a) {
               click(named<QPushButton>(
                   pack(s.bench, "analog_pack", QString("Analog Inputs Module: %1").arg(a[0])),
                   "Button_1"));
             }),
      action("i2c-init", 20, {module, bus},
             [](Stage& s, const Args& a) {
               if (auto* panel = busPanel(s.bench, a[0], a[1])) click(panel->Config_button);
             }),
      action("i2c-poll", 15, {module, bus},
             [](Stage& s, const Args& a) {
               if (auto* panel = busPanel(s.bench, a[0], a[1])) click(panel->Poll_button);
             }),
      action("imu-poll", 10, {module},
             [](Stage& s, const Args& a) {
               if (auto* panel = imuPanel(s.bench, a[0])) click(panel->Poll_button);
             }),
      action("selftest", 18, {module},
             [](Stage& s, const Args& a) { s.watch.startSelfTest(a[0], {}); }),
      // About four seconds of turning motors: rare.
      action("selftest-motors", 2, {module, {0, 1}},
             [](Stage& s, const Args& a) {
               selftest::SelfTestOptions options;
               options.runMotors = true;
               // One forward and one reverse power, so both directions are exercised.
               options.motorPower = a[1] == 0 ? 8000 : -12000;
               s.watch.startSelfTest(a[0], options);
             }),
      action("flash", 4, {},
             [](Stage& s, const Args&) {
               // Undoes an earlier "throw-flash", whose flag would otherwise make this flash fail
               // too.
               s.bench.setBridgeThrows(false);
               clickFlash(s);
             }),
      action("record", 12, {},
             [](Stage& s, const Args&) {
               s.bench.window().findChild<QAction*>("Record_action")->trigger();
             }),

      // --- what the bench does to the console
      // Silent until healed, or for a while (a loose connector).
      fault("silent", 15, {module, {0, 3}, {50, 800}},
            [](Stage& s, const Args& a) {
              // The timer's function holds the bench and a copy of the address, not the stage. The
              // bench owns the timer, so the reference is good whenever it fires. A second
              // argument of 0, one time in four, sets no timer, and the hub stays silent until a
              // heal or another step's timer ends it.
              const std::uint8_t address = hubAddress(a[0]);
              s.bench.setSilent(address, true);
              if (a[1] != 0) {
                s.bench.later(std::chrono::milliseconds(a[2]),
                              [&bench = s.bench, address] { bench.setSilent(address, false); });
              }
            }),
      fault("late", 10, {module, {20, 400}},
            [](Stage& s, const Args& a) {
              // Stays until a heal or a later "late" step for the same hub; a new delay replaces
              // the old one.
              s.bench.setLate(hubAddress(a[0]), std::chrono::milliseconds(a[1]));
            }),
      fault("corrupt", 6, {module},
            [](Stage& s, const Args& a) {
              s.bench.chain().setCorruptChecksums(hubAddress(a[0]), true);
            }),
      fault("refuse", 12, {module, {0, kLastRefusable}},
            [](Stage& s, const Args& a) {
              // Refusals add up: each step adds one type for one hub, and only a heal takes them
              // back.
              s.bench.chain().setRefused(hubAddress(a[0]), kRefusable[a[1]], true);
            }),
      fault("loss", 8, {{5, 40}},
            [](Stage& s, const Args& a) { s.bench.chain().setAnswerLoss(a[0] / 100.0); }),
      fault("noise", 6, {},
            [](Stage& s, const Args&) { s.bench.chain().setNoiseBetweenPackets(true); }),
      // The hub acknowledges settings (a motor's mode among them) and keeps its old values.
      fault("keeps-settings", 6, {module},
            [](Stage& s, const Args& a) {
              s.bench.chain().setKeepsSettings(hubAddress(a[0]), true);
            }),
      fault("heal", 30, {}, [](Stage& s, const Args&) { healEverything(s.bench); }),
      // The hub misses the Discovery of the next CONNECT, and answers again while the
      // CONNECT goes on or after it.
      fault("miss-discovery", 12, {module, {300, 1500}},
            [](Stage& s, const Args& a) {
              if (!s.bench.connectEnabled()) return;
              const std::uint8_t address = hubAddress(a[0]);
              // The hub is silenced before the click so that it is already deaf when the Discovery
              // goes out. The shortest silence, 300 ms, is longer than the 100 ms the console
              // waits for a further hub.
              s.bench.setSilent(address, true);
              s.watch.interrupting();
              s.bench.window().findChild<QPushButton*>("Connect_button")->click();
              s.bench.later(std::chrono::milliseconds(a[1]),
                            [&bench = s.bench, address] { bench.setSilent(address, false); });
            }),
      // The USB cable comes out: once the console has noticed, the technician closes it,
      // plugs the cable in again (a new device node) and starts it again.
      fault("cable", 3, {},
            [](Stage& s, const Args&) {
              s.bench.pullCable();
              // The watch is told before the close, whose closing stop can no longer reach the
              // hubs.
              s.watch.cablePulled();
              closeAndReopen(s, true);
            }),
      // Jobs with a fault of their own: a refresh job, a command, a self-test refused
      // for its options (power 0 left typed in with the motors unticked), a flash.
      fault("throw-refresh", 6, {},
            [](Stage& s, const Args&) {
              // Left out unless Connected, so that the throwing job takes the place of refresh
              // jobs only in that phase.
              if (s.bench.app().controller().phase() !=
                  console::ConsoleController::Phase::Connected)
                return;
              s.bench.app().replaceJobs([](console::HubSession&) {
                throw std::runtime_error("a refresh job's own fault");
              });
            }),
      fault("throw-command", 4, {},
            [](Stage& s, const Args&) {
              // Queued whatever the phase, unlike the refresh fault.
              s.bench.app().hubWork(
                  [](console::HubSession&) { throw std::runtime_error("a command's own fault"); });
            }),
      fault("throw-selftest", 4, {module},
            [](Stage& s, const Args& a) {
              selftest::SelfTestOptions options;
              options.motorPower = 0;
              s.watch.startSelfTest(a[0], options);
            }),
      fault("throw-flash", 2, {},
            [](Stage& s, const Args&) {
              // The flag stays set until a "flash" step clears it, and the exception comes when
              // the flash job lists the bridge's devices.
              s.bench.setBridgeThrows(true);
              clickFlash(s);
            }),
      fault("disk-full", 6, {}, [](Stage& s, const Args&) { s.watch.diskFull(true); }),
      fault("disk-free", 6, {}, [](Stage& s, const Args&) { s.watch.diskFull(false); }),
  };
}

}  // namespace

// Built once, at the first call, and never changed after, so references to its rows stay valid for
// the rest of the program.
const std::vector<Row>& rowTable() {
  static const std::vector<Row> table = buildTable();
  return table;
}

// An unknown name throws instead of returning null, so callers can use the result unchecked.
const Row& rowNamed(const std::string& name) {
  for (const auto& row : rowTable()) {
    if (row.name == name) return row;
  }
  throw std::invalid_argument("no row \"" + name + "\" in the table");
}

// The same seed, count and exclusions give the same plan as long as the table and the standard
// library stay the same: the generator is fixed by the standard, the distributions are not. At
// least one row must keep a weight above zero. A name in `without` that matches no row has no
// effect.
std::vector<Step> drawPlan(unsigned seed, int count, const std::set<std::string>& without) {
  const auto& table = rowTable();
  std::vector<int> weights;
  // An excluded row gets weight 0 instead of being dropped, so the drawn number is still an index
  // into the table.
  for (const auto& row : table) weights.push_back(without.count(row.name) != 0 ? 0 : row.weight);
  std::mt19937 random(seed);
  std::discrete_distribution<std::size_t> pickRow(weights.begin(), weights.end());
  std::uniform_int_distribution<int> percent(0, 99);
  std::vector<Step> plan;
  for (int k = 0; k < count; ++k) {
    const Row& row = table[pickRow(random)];
    Step step{row.name, {}, 0};
    for (const auto& [low, high] : row.args) {
      // One draw per argument, so the number of draws depends on the row, and a changed range list
      // shifts every later step of the plan.
      step.args.push_back(std::uniform_int_distribution<int>(low, high)(random));
    }
    // Mostly back to back, sometimes a tick's worth or more on its own.
    const int chance = percent(random);
    // Chances 0 to 84 (85 %) dwell 0 to 3 ms, 85 to 97 (13 %) 5 to 30 ms, and 98 and 99 (2 %) 60
    // to 400 ms.
    const auto [low, high] = chance < 85   ? std::pair{0, 3}
                             : chance < 98 ? std::pair{5, 30}
                                           : std::pair{60, 400};
    step.dwellMs = std::uniform_int_distribution<int>(low, high)(random);
    plan.push_back(std::move(step));
  }
  return plan;
}

}  // namespace nuv::safety
