// The "DC Motors" and "Servo Motors" tabs: their panels, what their controls send to the
// hubs, and the motor readout.

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QtTest>
#include <algorithm>
#include <atomic>
#include <memory>
#include <utility>

#include "console/panels/motor/MotorReadout.h"
#include "console/widgets/PanelWidgets.h"
#include "link/LinkError.h"
#include "protocol/Registry.h"
#include "sim/HubState.h"
#include "sim/SimulatedHub.h"
#include "tests/console/CapturedOutput.h"
#include "tests/console/ConsoleFixture.h"
#include "tests/console/motor_servo/SentCommands.h"

using nuv::console::HubSession;
using nuv::console::moveSlider;
using nuv::console::test::CapturedOutput;
using nuv::console::test::ConsoleFixture;
using nuv::console::test::driveCommands;
using nuv::console::test::motorDrive;
using nuv::console::test::servoDrive;

namespace {

constexpr int kFirstHub = 2;   // address of module 0
constexpr int kSecondHub = 3;  // address of module 1
// Milliseconds, and an upper limit rather than a delay: the waits that use it end as soon as their
// condition holds.
constexpr int kSilentHubWait = 40000;

// Zeros padded to three places. This text also matches kNumericReadout, so a test that waits for a
// real reading has to rule it out separately.
const QString kIdleReadout = "Current (mA):   0\n\nEncoder:   0";
// Capture 1 is the current. It takes digits only, while the encoder may be negative; a readout
// with an error text in either line does not match.
const QRegularExpression kNumericReadout("^Current \\(mA\\): +(\\d+)\n\nEncoder: +-?\\d+$");

// The panel whose labelled frame `box` shows the caption `title`; nullptr when there is
// none. A title shows "&&" as "&" (a single "&" marks a shortcut and is not shown).
QWidget* panelTitled(ConsoleFixture& console, const char* box, const QString& title) {
  // The panel is the parent of its labelled frame, so the frame is searched for and its parent
  // returned.
  for (auto* frame : console.findAll<QGroupBox>(box)) {
    // The title is copied first because replace() changes the string it is called on. "Motors: 2 &
    // 3" becomes "Motors: 2 && 3", the form in which the frame stores it.
    if (frame->title() == QString(title).replace("&", "&&")) return frame->parentWidget();
  }
  return nullptr;
}

QWidget* motorPanel(ConsoleFixture& console, int module, int motor) {
  return panelTitled(console, "Motor_pack",
                     QString("Module: %1 Motors: %2").arg(module).arg(motor));
}

QWidget* servoPanel(ConsoleFixture& console, int module, int pair) {
  // Pair 1 gives "Motors: 2 & 3": the caption counts servo channels through the whole hub, while
  // the labels inside each panel start again at 0.
  return panelTitled(
      console, "servo_pack",
      QString("Module: %1 Motors: %2 & %3").arg(module).arg(2 * pair).arg(2 * pair + 1));
}

template <class Widget>
Widget* child(QWidget* panel, const QString& name) {
  // A missing panel and a missing child both give nullptr, so a test can check the panel after
  // looking up its children, but has to do so before using them.
  return panel == nullptr ? nullptr : panel->findChild<Widget*>(name);
}

// True once the hub I/O thread has run everything posted before this call.
[[nodiscard]] bool hubWorkDone(ConsoleFixture& console) {
  // The job shares ownership of the flag because the wait below can time out and return before the
  // job has run; a local variable would be gone by then. It is atomic because one thread sets it
  // and another reads it.
  auto done = std::make_shared<std::atomic<bool>>(false);
  console.app().hubWork([done](HubSession&) { *done = true; });
  // qWaitFor() keeps processing events, so the window goes on handling input and results during
  // the wait.
  return QTest::qWaitFor([&] { return done->load(); }, kSilentHubWait);
}

// Brings a slider to `value` with all its commands sent, then forgets the wire traffic.
[[nodiscard]] bool preset(ConsoleFixture& console, QSlider* slider, int value) {
  // The order matters: if the log were cleared before the hub work is done, late commands of the
  // preset would appear among those the test checks. The result is returned instead of verified
  // here, because a failing QVERIFY leaves only the function it stands in.
  moveSlider(*slider, value);
  const bool done = hubWorkDone(console);
  console.chain->clearWireLog();
  return done;
}

void typeInto(QLineEdit* entry, const QString& text) {
  // Without clear() the typed keys would be added to the text already there. Nothing is submitted
  // yet: the caller presses Return or a button.
  entry->clear();
  QTest::keyClicks(entry, text);
}

// Chooses the mode at `index` of the panel's mode choice, as a click on it does.
void chooseMode(QWidget* panel, int index) {
  // setCurrentIndex() does not emit activated(), which Qt keeps for a choice made by the user, so
  // it is emitted by hand. The index is set first, so that a slot reading it finds the new mode.
  auto* choice = child<QComboBox>(panel, "Mode_choice");
  choice->setCurrentIndex(index);
  emit choice->activated(index);
}

void setTarget(QWidget* panel, const QString& text) {
  // The text has to be in place before the click, as the button is what submits it. click() does
  // nothing while the button is disabled.
  typeInto(child<QLineEdit>(panel, "Target_entry"), text);
  child<QPushButton>(panel, "Target_button")->click();
}

QString targetText(QWidget* panel) { return child<QLabel>(panel, "Target_values")->text(); }
QString progressText(QWidget* panel) { return child<QLabel>(panel, "Target_progress")->text(); }

QStringList repeated(const QStringList& commands, int times) {
  QStringList all;
  for (int k = 0; k < times; ++k) all += commands;
  return all;
}

}  // namespace

// Most tests share one connected console, and Qt Test runs the slots in the order they are
// declared, so slider positions carry over from one test to the next. Tests therefore call
// preset() before they count commands, and undo any delay or refusal they set on a hub. Tests that
// need untouched panels, change a motor's mode or silence a hub build their own console.
class MotorServoTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    shared_ = std::make_unique<ConsoleFixture>();
    // A failure here stops the run: Qt Test calls no test function when initTestCase() fails.
    QVERIFY(shared_->connectHubs());
  }
  void cleanupTestCase() { shared_.reset(); }

  void connectBuildsOneColumnPerHubAndSendsNothing() {
    // A console of its own, because the initial slider values, empty entries and idle readouts
    // checked below would be gone from the shared one after other tests.
    ConsoleFixture console;
    QVERIFY(console.connectHubs());
    // Anything that building the panels posted has to reach the wire first, or the check of the
    // log at the end would prove nothing.
    QVERIFY(hubWorkDone(console));

    auto* motorGrid = qobject_cast<QGridLayout*>(console.find<QWidget>("DC_Motor_frame")->layout());
    QVERIFY(motorGrid != nullptr);
    // Two hubs with four motors each.
    QCOMPARE(console.findAll<QGroupBox>("Motor_pack").size(), 8);
    for (int module = 0; module < 2; ++module) {
      for (int motor = 0; motor < 4; ++motor) {
        QWidget* panel = motorPanel(console, module, motor);
        QVERIFY2(panel != nullptr,
                 qPrintable(QString("motor %1 of module %2").arg(motor).arg(module)));
        // Starting at -1 makes a panel missing from the grid fail: indexOf() then gives -1, and
        // getItemPosition() leaves these values as they are.
        int row = -1, column = -1, rows = 0, columns = 0;
        // The grid holds the panel's parent widget, not the panel itself.
        motorGrid->getItemPosition(motorGrid->indexOf(panel->parentWidget()), &row, &column, &rows,
                                   &columns);
        QCOMPARE(row, motor);
        QCOMPARE(column, module);
        QCOMPARE(child<QLabel>(panel, "Controls_label")->text(), QString("Controls:"));
        auto* slider = child<QSlider>(panel, "Speed_slider");
        QCOMPARE(slider->orientation(), Qt::Horizontal);
        QCOMPARE(slider->minimum(), -32000);
        QCOMPARE(slider->maximum(), 32000);
        QCOMPARE(slider->value(), 0);
        QCOMPARE(child<QPushButton>(panel, "Speed_button")->text(), QString("Zero"));
        QCOMPARE(child<QLineEdit>(panel, "Java_entry")->text(), QString());
        QCOMPARE(child<QLineEdit>(panel, "Java_entry")->accessibleName(), QString("Java_entry"));
        QCOMPARE(child<QPushButton>(panel, "Java_button")->text(), QString("set"));
        QCOMPARE(child<QLabel>(panel, "Motor_values")->text(), kIdleReadout);
        QCOMPARE(child<QLabel>(panel, "Java_label")->text(), QString("Speed (-1,1)"));
      }
    }

    auto* servoGrid =
        qobject_cast<QGridLayout*>(console.find<QWidget>("Servo_Motor_frame")->layout());
    QVERIFY(servoGrid != nullptr);
    // Two hubs with three pairs of servos each.
    QCOMPARE(console.findAll<QGroupBox>("servo_pack").size(), 6);
    for (int module = 0; module < 2; ++module) {
      for (int pair = 0; pair < 3; ++pair) {
        QWidget* panel = servoPanel(console, module, pair);
        QVERIFY2(panel != nullptr,
                 qPrintable(QString("pair %1 of module %2").arg(pair).arg(module)));
        int row = -1, column = -1, rows = 0, columns = 0;
        servoGrid->getItemPosition(servoGrid->indexOf(panel->parentWidget()), &row, &column, &rows,
                                   &columns);
        QCOMPARE(row, pair);
        QCOMPARE(column, module);
        // Each panel has two rows of controls whose names differ only in this suffix: "_0" drives
        // channel 2 * pair and "_1" the channel after it. The labels say Servo 0 and Servo 1 in
        // each panel, whatever the channel.
        for (const QString suffix : {"_0", "_1"}) {
          QCOMPARE(child<QLabel>(panel, "Servo_num" + suffix)->text(),
                   suffix == "_0" ? QString("Servo 0") : QString("Servo 1"));
          auto* slider = child<QSlider>(panel, "Speed_slider" + suffix);
          QCOMPARE(slider->orientation(), Qt::Horizontal);
          QCOMPARE(slider->minimum(), 500);
          QCOMPARE(slider->maximum(), 2500);
          // The middle of the range from 500 to 2500.
          QCOMPARE(slider->value(), 1500);
          for (const QString entry : {"Java_entry", "Ms_entry"}) {
            QCOMPARE(child<QLineEdit>(panel, entry + suffix)->text(), QString());
            QCOMPARE(child<QLineEdit>(panel, entry + suffix)->accessibleName(), entry + suffix);
          }
          QCOMPARE(child<QPushButton>(panel, "Java_button" + suffix)->text(), QString("set"));
          QCOMPARE(child<QPushButton>(panel, "Ms_button" + suffix)->text(), QString("set"));
          QCOMPARE(child<QLabel>(panel, "Java_label" + suffix)->text(), QString("Java (0,1)"));
          QCOMPARE(child<QLabel>(panel, "Ms_label" + suffix)->text(), QString("MS (500,2500)"));
        }
      }
    }

    // Building the panels moves no motor and no servo: only the hubs' start-up powers of 0.
    for (const auto& command : driveCommands(*console.chain)) {
      // An enable fails the first half and a power other than 0 the second. The "=" belongs to the
      // ending, so that "powerLevel=8000" does not pass just because it ends in 0.
      QVERIFY2(command.startsWith("SetMotorConstantPower") && command.endsWith("powerLevel=0"),
               qPrintable(command));
    }
  }

  void motorSliderDrivesTheMotorAndRefreshesItsReadout() {
    QWidget* panel = motorPanel(*shared_, 0, 0);
    auto* slider = child<QSlider>(panel, "Speed_slider");
    auto* readout = child<QLabel>(panel, "Motor_values");
    // QSlider emits valueChanged only when its value changes, so the slider has to stand somewhere
    // other than 16000 before the drag.
    QVERIFY(preset(*shared_, slider, 0));
    // Removes a reading left by an earlier refresh, which could otherwise satisfy the wait for a
    // running motor below.
    readout->setText(kIdleReadout);

    slider->setValue(16000);
    // 16000 of 32000 is half power.
    QCOMPARE(child<QLineEdit>(panel, "Java_entry")->text(), QString("0.50"));
    // The keep-alive job and this motor's refresh.
    QCOMPARE(shared_->app().jobCount(), std::size_t{2});
    QVERIFY(hubWorkDone(*shared_));
    QCOMPARE(driveCommands(*shared_->chain), motorDrive(kFirstHub, 0, 16000));

    // Running at half power: the readout shows the current drawn, well above idle.
    QTRY_VERIFY_WITH_TIMEOUT(kNumericReadout.match(readout->text()).hasMatch() &&
                                 kNumericReadout.match(readout->text()).captured(1).toInt() > 500,
                             5000);
    // Stopped behind the console's back: the next refresh shows 0 mA and where it stopped.
    int encoder = 0;
    // The motor is switched off in the simulated hub's own state, so no command passes through the
    // console. The encoder is read after that, at the position the next refresh should show.
    shared_->chain->withHub(kFirstHub, [&](nuv::sim::SimulatedHub& hub) {
      hub.state().motors[0].enabled = false;
      encoder = hub.state().motors[0].encoder();
    });
    QVERIFY(encoder > 0);
    // "%3d" pads to three places and lets longer numbers grow, as the readout does.
    QTRY_COMPARE_WITH_TIMEOUT(
        readout->text(), QString::asprintf("Current (mA): %3d\n\nEncoder: %3d", 0, encoder), 5000);
    const auto names = shared_->received();
    // Two reads of each value show that the refresh repeats instead of running once after the
    // drag.
    QVERIFY(std::count(names.begin(), names.end(), "GetADC") >= 2);
    QVERIFY(std::count(names.begin(), names.end(), "GetMotorEncoderPosition") >= 2);
  }

  void readoutFormat_data() {
    // Both numbers are right-aligned in three places and never cut: 5 gets two leading spaces and
    // 42 one, while 1987 and -1234 are written in full.
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("readout");
    QTest::newRow("small") << 5 << -1234 << "Current (mA):   5\n\nEncoder: -1234";
    QTest::newRow("zero") << 0 << 0 << "Current (mA):   0\n\nEncoder:   0";
    QTest::newRow("wide") << 1987 << 42 << "Current (mA): 1987\n\nEncoder:  42";
  }
  void readoutFormat() {
    QFETCH(int, current);
    QFETCH(int, position);
    QFETCH(QString, readout);
    using nuv::console::readoutValue;
    QCOMPARE(nuv::console::motorReadout(readoutValue(current), readoutValue(position)), readout);
  }

  void zeroSendsPowerZeroAndEnableTwice_data() {
    // Starting at 0 is a case of its own because the slider's value then does not change and
    // valueChanged is not emitted; the same commands are expected all the same.
    QTest::addColumn<int>("preset");
    QTest::newRow("running") << 5000;
    QTest::newRow("already at 0") << 0;
  }
  void zeroSendsPowerZeroAndEnableTwice() {
    QFETCH(int, preset);
    QWidget* panel = motorPanel(*shared_, 0, 1);
    auto* slider = child<QSlider>(panel, "Speed_slider");
    // The fetched local variable hides the helper of the same name, so the helper is called with
    // "::".
    QVERIFY(::preset(*shared_, slider, preset));

    QTest::mouseClick(child<QPushButton>(panel, "Speed_button"), Qt::LeftButton);
    QCOMPARE(slider->value(), 0);
    QCOMPARE(child<QLineEdit>(panel, "Java_entry")->text(), QString("0.00"));
    QCOMPARE(shared_->app().jobCount(), std::size_t{2});
    QVERIFY(hubWorkDone(*shared_));
    // Four lines in all: power 0 and enable, then both again.
    QCOMPARE(driveCommands(*shared_->chain), repeated(motorDrive(kFirstHub, 1, 0), 2));
  }

  // A report that a hub's outputs are off (its guard fired) is as old as the round that
  // read it: a drag given since then runs after it, and the panel keeps showing the drag.
  void aSwitchOffReadBeforeADragLeavesTheDragShown() {
    QWidget* panel = motorPanel(*shared_, 0, 3);
    auto* slider = child<QSlider>(panel, "Speed_slider");
    QVERIFY(preset(*shared_, slider, 0));
    // The next round reads hub 2's status (its guard fired) and then waits on hub 3.
    shared_->chain->setAnswerDelay(kFirstHub + 1, std::chrono::milliseconds{300});
    // Only the status bit is set here. The answer delay is already in place, so the round that
    // reads this bit is held up at hub 3 long enough for the drag to fall inside it.
    shared_->chain->withHub(kFirstHub, [](nuv::sim::SimulatedHub& hub) {
      hub.state().module.statusWord |= nuv::sim::ModuleState::kKeepAliveTimedOut;
    });
    // The order of the records counts: a keep-alive to hub 3 is accepted only after a status read
    // from hub 2. At that point the round has read the old status but has not finished.
    const auto roundOnHub3 = [this] {
      bool statusRead = false;
      for (const auto& record : shared_->chain->wireLog()) {
        if (record.destination == kFirstHub && record.name == "GetModuleStatus") statusRead = true;
        if (statusRead && record.destination == kFirstHub + 1 && record.name == "KeepAlive")
          return true;
      }
      return false;
    };
    const bool waited = QTest::qWaitFor(roundOnHub3, 5000);
    if (waited) slider->setValue(12000);  // cuts the round short; runs after it
    const bool done = hubWorkDone(*shared_);
    // The delay is removed before the first check, because a failing QVERIFY leaves the test at
    // once and would leave the shared console with a slow hub.
    shared_->chain->setAnswerDelay(kFirstHub + 1, std::chrono::milliseconds{0});
    QVERIFY(waited);
    QVERIFY(done);
    QTest::qWait(50);  // the round's report and the drag's confirmation reach the window

    // The state is copied out and compared outside the lambda, where a failure ends the test and
    // not just the lambda.
    std::pair<bool, int> motor;
    shared_->chain->withHub(kFirstHub, [&](nuv::sim::SimulatedHub& hub) {
      motor = {hub.state().motors[3].enabled, hub.state().motors[3].power};
    });
    QCOMPARE(motor, std::pair(true, 12000));
    // Hub and panel have to agree: a late report that moved the slider back to 0 would fail here
    // even with the motor running.
    QCOMPARE(slider->value(), 12000);
    // Leaves the motor at power 0 for the tests that follow.
    QVERIFY(preset(*shared_, slider, 0));
  }

  void typedSpeed_data() {
    QTest::addColumn<int>("preset");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("pressReturn");
    QTest::addColumn<int>("slider");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QList<int>>("powers");
    QTest::addColumn<QString>("printed");
    // Speed times 32000 gives the power: 0.25 becomes 8000. The rows are split between Return and
    // the button, so both ways of submitting are covered.
    QTest::newRow("0.25, Return") << 0 << "0.25" << true << 8000 << "0.25" << QList<int>{8000}
                                  << "";
    QTest::newRow("2 stops at full")
        << 0 << "2" << false << 32000 << "1.00" << QList<int>{32000} << "";
    // The slider is already at its end and does not move, yet one pair of commands is still
    // expected.
    QTest::newRow("2 when already full")
        << 32000 << "2" << true << 32000 << "1.00" << QList<int>{32000} << "";
    QTest::newRow("-1") << 0 << "-1" << false << -32000 << "-1.00" << QList<int>{-32000} << "";
    // -0.00001 * 32000 is -0.32, which rounds to 0. The entry then shows "0.00" without a minus
    // sign, and the spaces around the number do no harm.
    QTest::newRow("rounded to a step")
        << 0 << " -0.00001 " << true << 0 << "0.00" << QList<int>{0} << "";
    QTest::newRow("abc") << 5000 << "abc" << true << 5000 << "abc" << QList<int>{}
                         << "Invalid speed entered: abc\n";
    QTest::newRow("nan") << 5000 << "nan" << false << 5000 << "nan" << QList<int>{}
                         << "Invalid speed entered: nan\n";
  }
  void typedSpeed() {
    QFETCH(int, preset);
    QFETCH(QString, typed);
    QFETCH(bool, pressReturn);
    QFETCH(int, slider);
    QFETCH(QString, entry);
    QFETCH(QList<int>, powers);
    QFETCH(QString, printed);
    QWidget* panel = motorPanel(*shared_, 0, 2);
    auto* speedSlider = child<QSlider>(panel, "Speed_slider");
    auto* speedEntry = child<QLineEdit>(panel, "Java_entry");
    QVERIFY(::preset(*shared_, speedSlider, preset));
    // Drops the refresh that preset() brought in, so that the job count below tells whether the
    // typed speed installed one: 1 is the keep-alive job alone, 2 means it did.
    shared_->app().replaceJobs();

    // Created after the preset, so that only output caused by the typed text is compared.
    const CapturedOutput output;
    typeInto(speedEntry, typed);
    if (pressReturn) {
      QTest::keyClick(speedEntry, Qt::Key_Return);
    } else {
      QTest::mouseClick(child<QPushButton>(panel, "Java_button"), Qt::LeftButton);
    }
    QCOMPARE(QString::fromStdString(output.text()), printed);
    QCOMPARE(speedSlider->value(), slider);
    QCOMPARE(speedEntry->text(), entry);
    // A typed speed installs this motor's refresh; text that is no number changes nothing.
    QCOMPARE(shared_->app().jobCount(), std::size_t{powers.isEmpty() ? 1u : 2u});
    QVERIFY(hubWorkDone(*shared_));
    // With no powers the list stays empty, and the comparison then proves that refused text sent
    // no drive command.
    QStringList expected;
    for (int power : powers) expected += motorDrive(kFirstHub, 2, power);
    QCOMPARE(driveCommands(*shared_->chain), expected);
  }

  void servoSliderDrivesTheServo() {
    QWidget* panel = servoPanel(*shared_, 0, 0);
    auto* slider = child<QSlider>(panel, "Speed_slider_0");
    QVERIFY(preset(*shared_, slider, 1500));
    // Moving a motor slider installs a motor refresh. It has to be there first, or its removal by
    // the servo slider could not be seen.
    moveSlider(*child<QSlider>(motorPanel(*shared_, 0, 3), "Speed_slider"), 0);
    QCOMPARE(shared_->app().jobCount(), std::size_t{2});
    QVERIFY(hubWorkDone(*shared_));
    shared_->chain->clearWireLog();

    slider->setValue(1000);
    // (1000 - 500) / 2000 is 0.25.
    QCOMPARE(child<QLineEdit>(panel, "Java_entry_0")->text(), QString("0.25"));
    QCOMPARE(child<QLineEdit>(panel, "Ms_entry_0")->text(), QString("1000.00"));
    // No servo value is read back: the motor refresh stops, the keep-alive job stays.
    QCOMPARE(shared_->app().jobCount(), std::size_t{1});
    QVERIFY(hubWorkDone(*shared_));
    QCOMPARE(driveCommands(*shared_->chain), servoDrive(kFirstHub, 0, 1000));
    shared_->chain->withHub(kFirstHub, [](nuv::sim::SimulatedHub& hub) {
      // A failing check in this lambda leaves only the lambda, but still marks the test as failed.
      QCOMPARE(static_cast<int>(hub.state().servos[0].pulseWidthUs), 1000);
      QVERIFY(hub.state().servos[0].enabled);
    });
  }

  void typedServoValue_data() {
    QTest::addColumn<QString>("entryName");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("preset");
    QTest::addColumn<int>("slider");
    QTest::addColumn<QString>("java");
    QTest::addColumn<QString>("ms");
    QTest::addColumn<QList<int>>("widths");
    QTest::addColumn<QString>("printed");
    const QString none;
    // Two widths per row: a typed value is expected to send its pair of commands twice, even where
    // the slider already stands at that value, while a drag sends it once. 2000 shows as (2000 -
    // 500) / 2000 = 0.75.
    QTest::newRow("MS 2000") << "Ms_entry_1"
                             << "2000" << 1500 << 2000 << "0.75"
                             << "2000.00" << QList<int>{2000, 2000} << none;
    QTest::newRow("Java 0.5 at 1500") << "Java_entry_1"
                                      << "0.5" << 1500 << 1500 << "0.50"
                                      << "1500.00" << QList<int>{1500, 1500} << none;
    QTest::newRow("Java 0.25") << "Java_entry_1"
                               << "0.25" << 1500 << 1000 << "0.25"
                               << "1000.00" << QList<int>{1000, 1000} << none;
    // 500 + 0.1234 * 2000 is 746.8. The slider and the first pair carry the rounded 747, the
    // second pair 746, with the fraction dropped. The row keeps both the order and the different
    // rounding in view.
    QTest::newRow("Java between steps") << "Java_entry_1"
                                        << "0.1234" << 1500 << 747 << "0.12"
                                        << "747.00" << QList<int>{747, 746} << none;
    QTest::newRow("Java 2 clamped") << "Java_entry_1"
                                    << "2" << 1500 << 2500 << "1.00"
                                    << "2500.00" << QList<int>{2500, 2500} << none;
    QTest::newRow("Java -1 clamped") << "Java_entry_1"
                                     << "-1" << 1500 << 500 << "0.00"
                                     << "500.00" << QList<int>{500, 500} << none;
    QTest::newRow("MS 4500 clamped") << "Ms_entry_1"
                                     << "4500" << 1500 << 2500 << "1.00"
                                     << "2500.00" << QList<int>{2500, 2500} << none;
    QTest::newRow("MS 100 clamped") << "Ms_entry_1"
                                    << "100" << 2500 << 500 << "0.00"
                                    << "500.00" << QList<int>{500, 500} << none;
    QTest::newRow("MS 2500 at 2500") << "Ms_entry_1"
                                     << "2500" << 2500 << 2500 << "1.00"
                                     << "2500.00" << QList<int>{2500, 2500} << none;
    // The refused text stays in its own entry, while the other entry keeps the value from the
    // preset. Nothing is sent.
    QTest::newRow("Java abc") << "Java_entry_1"
                              << "abc" << 1500 << 1500 << "abc"
                              << "1500.00" << QList<int>{} << "Invalid value entered: abc\n";
    // An exponent without digits is not a number, although the text starts like one.
    QTest::newRow("MS 1e") << "Ms_entry_1"
                           << "1e" << 1500 << 1500 << "0.50"
                           << "1e" << QList<int>{} << "Invalid value entered: 1e\n";
  }
  void typedServoValue() {
    QFETCH(QString, entryName);
    QFETCH(QString, typed);
    QFETCH(int, preset);
    QFETCH(int, slider);
    QFETCH(QString, java);
    QFETCH(QString, ms);
    QFETCH(QList<int>, widths);
    QFETCH(QString, printed);
    // The lower row of the second pair: servo 3.
    QWidget* panel = servoPanel(*shared_, 0, 1);
    auto* servoSlider = child<QSlider>(panel, "Speed_slider_1");
    QVERIFY(::preset(*shared_, servoSlider, preset));

    const CapturedOutput output;
    auto* entry = child<QLineEdit>(panel, entryName);
    typeInto(entry, typed);
    // Each entry is submitted in one way only: microseconds with Return, the 0 to 1 value with its
    // button.
    if (entryName.startsWith("Ms")) {
      QTest::keyClick(entry, Qt::Key_Return);
    } else {
      QTest::mouseClick(child<QPushButton>(panel, "Java_button_1"), Qt::LeftButton);
    }
    QCOMPARE(QString::fromStdString(output.text()), printed);
    QCOMPARE(servoSlider->value(), slider);
    QCOMPARE(child<QLineEdit>(panel, "Java_entry_1")->text(), java);
    QCOMPARE(child<QLineEdit>(panel, "Ms_entry_1")->text(), ms);
    QVERIFY(hubWorkDone(*shared_));
    QStringList expected;
    // Each width stands for a pulse width command followed by an enable, so two widths give four
    // lines.
    for (int width : widths) expected += servoDrive(kFirstHub, 3, width);
    QCOMPARE(driveCommands(*shared_->chain), expected);
  }

  void panelsOfModuleOneDriveTheSecondHub() {
    QWidget* motors = motorPanel(*shared_, 1, 2);
    QVERIFY(motors != nullptr);
    // From 0 the step to -8000 is a real change, and clearing the log leaves only this drag to
    // compare.
    QVERIFY(preset(*shared_, child<QSlider>(motors, "Speed_slider"), 0));
    child<QSlider>(motors, "Speed_slider")->setValue(-8000);
    QVERIFY(hubWorkDone(*shared_));
    QCOMPARE(driveCommands(*shared_->chain), motorDrive(kSecondHub, 2, -8000));

    QWidget* servos = servoPanel(*shared_, 1, 2);
    QVERIFY(servos != nullptr);
    QCOMPARE(child<QLabel>(servos, "Servo_num_0")->text(), QString("Servo 0"));
    QCOMPARE(child<QLabel>(servos, "Servo_num_1")->text(), QString("Servo 1"));
    // The motor's commands have been checked above and must not stand in front of the servo
    // commands.
    shared_->chain->clearWireLog();
    moveSlider(*child<QSlider>(servos, "Speed_slider_1"), 2200);
    moveSlider(*child<QSlider>(servos, "Speed_slider_0"), 900);
    QVERIFY(hubWorkDone(*shared_));
    // Pair 2 holds channels 4 and 5. The "_1" slider was moved first, so channel 5 comes first.
    QCOMPARE(driveCommands(*shared_->chain),
             servoDrive(kSecondHub, 5, 2200) + servoDrive(kSecondHub, 4, 900));
  }

  void draggedSliderDeliversItsLastValueInOrder() {
    QWidget* panel = motorPanel(*shared_, 0, 3);
    auto* slider = child<QSlider>(panel, "Speed_slider");
    QVERIFY(preset(*shared_, slider, 0));
    // A slow hub: the drag runs ahead of the commands.
    shared_->chain->setAnswerDelay(kFirstHub, std::chrono::milliseconds(100));
    // The loop does not return to the event loop between steps. It ends at 250 * 30 = 7500, and
    // 7500 / 32000 is 0.234, shown as 0.23.
    for (int step = 1; step <= 30; ++step) slider->setValue(250 * step);
    QCOMPARE(child<QLineEdit>(panel, "Java_entry")->text(), QString("0.23"));
    QVERIFY(hubWorkDone(*shared_));
    shared_->chain->setAnswerDelay(kFirstHub, std::chrono::milliseconds(0));

    // How many steps reach the hub depends on timing, so their number is not fixed. What has to
    // hold is that commands come in whole pairs, powers rise strictly and the last one is 7500.
    const QStringList sent = driveCommands(*shared_->chain);
    QVERIFY(!sent.isEmpty() && sent.size() % 2 == 0);
    int previous = 0;
    for (qsizetype k = 0; k < sent.size(); k += 2) {
      // The text after the last "=" is the power, as powerLevel is the last field of the command.
      const int power = sent[k].section('=', -1).toInt();
      QVERIFY2(power > previous, qPrintable(sent.join('\n')));
      // Compares power and enable together, so a pair split by another drive command fails.
      QCOMPARE(sent.mid(k, 2), motorDrive(kFirstHub, 3, power));
      previous = power;
    }
    QCOMPARE(previous, 7500);
  }

  void refusedReadShowsWhichValueCouldNotBeRead() {
    QWidget* panel = motorPanel(*shared_, 0, 0);
    auto* readout = child<QLabel>(panel, "Motor_values");
    // The lookup result is dereferenced unchecked, so the name has to be one the registry knows.
    const auto getAdc = *nuv::findTypeByName("GetADC");
    shared_->chain->setRefused(kFirstHub, getAdc, true);
    QVERIFY(preset(*shared_, child<QSlider>(panel, "Speed_slider"), 4000));
    // Only the current is refused; the encoder line still has to show a number, so one failed read
    // must not hide the other value.
    const QRegularExpression refused("^Current \\(mA\\): bad answer\n\nEncoder: +-?\\d+$");
    QTRY_VERIFY_WITH_TIMEOUT(refused.match(readout->text()).hasMatch(), 5000);
    // The slider is not touched again: the running refresh has to bring the number back by itself.
    shared_->chain->setRefused(kFirstHub, getAdc, false);
    QTRY_VERIFY_WITH_TIMEOUT(kNumericReadout.match(readout->text()).hasMatch(), 5000);
  }

  void velocityAndPositionModesReachTheirTargets() {
    ConsoleFixture console;
    QVERIFY(console.connectHubs());
    QWidget* panel = motorPanel(console, 0, 1);
    constexpr int kWait = 15000;
    QCOMPARE(targetText(panel), QString());
    QVERIFY2(!child<QLineEdit>(panel, "Target_entry")->isEnabled(), "constant power has none");

    // The index in the mode choice is also the hub's mode number here: 1 for velocity and 2 for
    // position, as the checks of motor.mode below confirm.
    chooseMode(panel, 1);
    // The mode change runs on the hub I/O thread. Waiting for its result keeps the target from
    // being typed before the panel is ready for it.
    QTRY_COMPARE_WITH_TIMEOUT(targetText(panel), QString("Motor off"), kWait);
    QCOMPARE(child<QLabel>(panel, "Target_label")->text(), QString("Velocity (counts/s)"));
    QVERIFY2(!child<QSlider>(panel, "Speed_slider")->isEnabled(), "power means nothing here");
    setTarget(panel, "1500");
    QTRY_COMPARE_WITH_TIMEOUT(progressText(panel), QString("Velocity: 1500 counts/s"), kWait);
    QCOMPARE(targetText(panel), QString("Target 1500 confirmed"));
    QVERIFY(!panel->property("unconfirmed").toBool());
    console.chain->withHub(kFirstHub, [](nuv::sim::SimulatedHub& hub) {
      const auto& motor = hub.state().motors[1];
      // Braces instead of a cast: a type that might not fit into int would not compile.
      QCOMPARE(int{motor.mode}, 1);
      QVERIFY(motor.enabled);
      QCOMPARE(int{motor.velocity()}, 1500);
    });

    chooseMode(panel, 2);
    QTRY_COMPARE_WITH_TIMEOUT(targetText(panel), QString("Motor off"), kWait);
    QCOMPARE(progressText(panel), QString());  // nothing read for the position mode yet
    console.chain->withHub(kFirstHub, [](nuv::sim::SimulatedHub& hub) {
      QVERIFY2(!hub.state().motors[1].enabled, "a mode is changed with the motor off");
    });
    // The power limits the move's speed; the target then enables the motor.
    moveSlider(*child<QSlider>(panel, "Speed_slider"), 24000);
    // The motor is still off here, and setting the target is what starts the move.
    setTarget(panel, "-2500");
    QTRY_COMPARE_WITH_TIMEOUT(progressText(panel), QString("at target"), kWait);
    QCOMPARE(targetText(panel), QString("Target -2500 confirmed"));
    console.chain->withHub(kFirstHub, [](nuv::sim::SimulatedHub& hub) {
      const auto& motor = hub.state().motors[1];
      QCOMPARE(int{motor.mode}, 2);
      // The encoder may stop up to 10 counts from the target, so anything from -2510 to -2490
      // passes.
      QVERIFY(std::abs(motor.encoder() + 2500) <= 10);
    });
    const auto names = console.received();
    QVERIFY(std::count(names.begin(), names.end(), "GetMotorAtTarget") >= 1);
  }

  void aModeOrTargetTheHubDidNotTakeIsShownNotSet() {
    ConsoleFixture console;
    QVERIFY(console.connectHubs());
    QWidget* panel = motorPanel(console, 1, 2);
    constexpr int kWait = 15000;
    // The hub acknowledges the mode and keeps constant power.
    console.chain->setKeepsSettings(kSecondHub, true);
    // The command itself succeeds, so the panel can notice the failure only by reading the mode
    // back from the hub.
    chooseMode(panel, 1);
    QTRY_VERIFY_WITH_TIMEOUT(targetText(panel).contains("NOT SET: the hub kept constant power"),
                             kWait);
    QVERIFY(panel->property("unconfirmed").toBool());
    // The mode choice shows velocity while the hub is still in constant power, so the target must
    // not lead to an enabled motor.
    setTarget(panel, "900");
    QTRY_VERIFY_WITH_TIMEOUT(targetText(panel).contains("NOT SET: the hub is in constant power; "
                                                        "the motor was not enabled"),
                             kWait);
    console.chain->setKeepsSettings(kSecondHub, false);

    // The hub refuses the target: the motor stays off.
    console.chain->setRefused(kSecondHub, *nuv::findTypeByName("SetMotorTargetVelocity"), true);
    // The choice already stands at 1, so setCurrentIndex() changes nothing; the activated() signal
    // from chooseMode() is what sends the mode again.
    chooseMode(panel, 1);
    QTRY_COMPARE_WITH_TIMEOUT(targetText(panel), QString("Motor off"), kWait);
    // The mark left by the failed attempts has to go once a mode is confirmed.
    QVERIFY(!panel->property("unconfirmed").toBool());
    setTarget(panel, "900");
    QTRY_VERIFY_WITH_TIMEOUT(targetText(panel).contains("NOT SET: the hub refused the target"),
                             kWait);
    QVERIFY(panel->property("unconfirmed").toBool());
    // Looks at the hub's own state, because the panel's text alone would not prove that the motor
    // stayed off.
    console.chain->withHub(
        kSecondHub, [](nuv::sim::SimulatedHub& hub) { QVERIFY(!hub.state().motors[2].enabled); });
  }

  void silentHubShowsNoAnswerAndTheWindowStaysLive() {
    ConsoleFixture console;
    QVERIFY(console.connectHubs());
    QWidget* panel = motorPanel(console, 1, 0);
    auto* slider = child<QSlider>(panel, "Speed_slider");
    auto* readout = child<QLabel>(panel, "Motor_values");
    slider->setValue(8000);
    // The idle text matches the numeric pattern too, so it is excluded; otherwise the wait could
    // end before any value was read.
    QTRY_VERIFY_WITH_TIMEOUT(
        kNumericReadout.match(readout->text()).hasMatch() && readout->text() != kIdleReadout, 5000);

    console.chain->setSilent(kSecondHub, true);
    // The hub I/O thread now waits on the silent hub; the window still takes input.
    slider->setValue(-8000);
    // Compared without waiting: the entry has to follow the slider at once, whatever the hub does.
    // -8000 / 32000 is -0.25.
    QCOMPARE(child<QLineEdit>(panel, "Java_entry")->text(), QString("-0.25"));
    QTRY_COMPARE_WITH_TIMEOUT(
        readout->text(), QString("Current (mA): no answer\n\nEncoder: no answer"), kSilentHubWait);

    // No control is used after this, so the numbers have to return through the refresh alone.
    console.chain->setSilent(kSecondHub, false);
    QTRY_VERIFY_WITH_TIMEOUT(kNumericReadout.match(readout->text()).hasMatch(), kSilentHubWait);
  }

 private:
  // Set from initTestCase() to cleanupTestCase(), so each test may dereference it.
  std::unique_ptr<ConsoleFixture> shared_;
};

// Creates the QApplication the widgets need and runs the slots. The moc file is included below
// because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_MAIN(MotorServoTest)
#include "motor_servo_test.moc"
