// The "GPIO Control" tab: analog inputs, digital pins and their refresh jobs, against
// the simulated hubs.

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest>
#include <algorithm>
#include <optional>

#include "console/panels/gpio/ReadoutText.h"
#include "console/widgets/PanelWidgets.h"
#include "protocol/NUVmessages.h"
#include "tests/console/gpio/GpioConsole.h"

using nuv::console::AnalogPanel;
using nuv::console::DigitalPanel;
using nuv::console::test::cellOf;
using nuv::console::test::ConsoleFixture;
using nuv::console::test::GpioConsole;
using nuv::console::test::part;

namespace {

constexpr std::uint8_t kFirstHub = GpioConsole::kFirstHub;
constexpr std::uint8_t kSecondHub = GpioConsole::kSecondHub;
// A silent hub costs seconds per exchange: a tick with one may take a while.
constexpr int kSilentHubTimeout = 40000;

const QColor kSelected("#aaccff");  // the direction chosen
const QColor kOther("#ffffff");     // the other one, once a direction was chosen

// Compares whole texts, so "KeepAlive" counts log names but not "KeepAlive to 3", the form
// messages() gives.
long count(const std::vector<std::string>& texts, const std::string& text) {
  return std::count(texts.begin(), texts.end(), text);
}

// The background a button is drawn with.
QColor background(QPushButton* button) {
  // A style sheet's colours reach the palette only when the widget is polished. A button that has
  // not been shown yet may not be, so polishing is forced before the colour is read.
  button->ensurePolished();
  return button->palette().color(QPalette::Button);
}

// The panel's box shows the level read from the pin, and sets the level while the pin is an
// output.
QCheckBox* checkBox(DigitalPanel* panel) { return part<QCheckBox>(panel, "Checkbutton_1"); }

// Presses "OUT" and waits until the hub has the pin as an output.
bool makeOutput(GpioConsole& console, int m, int d) {
  // The click only starts the change. Success is judged by the simulated hub's own pin state, not
  // by the button colours, and false comes back if the hub has not switched within 5 seconds.
  // Callers must check the result.
  part<QPushButton>(console.tab->digitalPanel(m, d), "output_button")->click();
  const auto address = m == 0 ? kFirstHub : kSecondHub;
  return QTest::qWaitFor([&] { return console.simulatedPin(address, d).isOutput; }, 5000);
}

}  // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot of the same name. Tests that need hubs build their own console, so jobs, pin levels and
// wire logs do not carry over from one test to the next.
class GpioTest : public QObject {
  Q_OBJECT

 private slots:
  // The text keeps at least one decimal and drops further trailing zeros: 1050 gives "1.05", 2000
  // gives "2.0" and not "2". Zeros right after the point must stay, as in 3040, which is "3.04"
  // and not "3.4".
  void voltsText_data() {
    QTest::addColumn<unsigned>("millivolts");
    QTest::addColumn<QString>("text");
    QTest::newRow("three decimals") << 1234u << "1.234";
    QTest::newRow("one decimal") << 500u << "0.5";
    QTest::newRow("full scale") << 3300u << "3.3";
    QTest::newRow("zero") << 0u << "0.0";
    QTest::newRow("whole volts") << 2000u << "2.0";
    QTest::newRow("two decimals") << 1050u << "1.05";
    QTest::newRow("one millivolt") << 1u << "0.001";
    QTest::newRow("leading zero kept") << 3040u << "3.04";
    // 65535 is the top of the 16-bit reading a panel accepts, far beyond the bar's range, and the
    // text must still be exact.
    QTest::newRow("largest reading") << 65535u << "65.535";
  }
  void voltsText() {
    QFETCH(unsigned, millivolts);
    QFETCH(QString, text);
    QCOMPARE(QString::fromStdString(nuv::console::voltsText(millivolts)), text);
  }

  void analogPanelShowsReading_data() {
    QTest::addColumn<int>("millivolts");  // -1: no reading
    QTest::addColumn<QString>("voltage");
    QTest::addColumn<QString>("java");
    QTest::addColumn<int>("bar");
    QTest::newRow("reading") << 1234 << "1.234 volts"
                             << "1.234" << 1234;
    QTest::newRow("zero") << 0 << "0.0 volts"
                          << "0.0" << 0;
    QTest::newRow("full scale") << 3300 << "3.3 volts"
                                << "3.3" << 3300;
    // The texts show the true reading while the bar stops at its maximum: 5000 reads "5.0" but
    // fills the bar only to 3300.
    QTest::newRow("beyond full scale") << 5000 << "5.0 volts"
                                       << "5.0" << 3300;
    // Here -1 plays two parts: as input it stands for an absent reading, as expected bar value it
    // lies below the 0 that a real zero reading gives. The two cases therefore stay
    // distinguishable.
    QTest::newRow("no reading") << -1 << nuv::console::kNoAnswerText << nuv::console::kNoAnswerText
                                << -1;  // no bar at all
  }
  void analogPanelShowsReading() {
    QFETCH(int, millivolts);
    QFETCH(QString, voltage);
    QFETCH(QString, java);
    QFETCH(int, bar);
    AnalogPanel panel;
    // The negative marker has to be turned into nullopt before the conversion to 16 bits, where -1
    // would wrap to 65535 and pass for a reading.
    panel.showReading(millivolts < 0 ? std::nullopt : std::optional<std::uint16_t>(millivolts));
    QCOMPARE(part<QLabel>(&panel, "voltage_value_1")->text(), voltage);
    QCOMPARE(part<QLabel>(&panel, "java_value_1")->text(), java);
    QCOMPARE(part<QProgressBar>(&panel, "analog_scale_1")->value(), bar);
  }

  // Uses the plain fixture, so it checks the tab the application installs by itself, not the one
  // GpioConsole puts in. Two hubs with 4 analog and 8 digital panels each give the 8 and 16 below.
  void installedTabBuildsOneColumnPerHub() {
    ConsoleFixture console;
    QVERIFY(console.connectHubs());
    auto* frame = console.find<QWidget>("IO_tab");
    QCOMPARE(frame->findChildren<QWidget*>("io_box").size(), 2);
    QCOMPARE(frame->findChildren<QFrame*>("analog_panel").size(), 8);
    QCOMPARE(frame->findChildren<QFrame*>("digital_panel").size(), 16);
  }

  void captionsAndStartState() {
    GpioConsole console;
    QVERIFY(console.connectHubs());
    for (int m = 0; m < 2; ++m) {
      auto* io = console.tab->ioPanel(m);
      // Modules sit side by side: row 0, with the module number as the column.
      QCOMPARE(cellOf(io), std::make_pair(0, m));
      QCOMPARE(part<QGroupBox>(io, "analog_pack")->title(),
               QString("Analog Inputs Module: %1").arg(m));
      QCOMPARE(part<QGroupBox>(io, "digital_pack")->title(),
               QString("Digital Input/Outputs Module: %1").arg(m));
      QCOMPARE(part<QPushButton>(io, "Button_1")->text(), QString("POLL"));
      for (int i = 0; i < 4; ++i) {
        auto* panel = console.tab->analogPanel(m, i);
        QCOMPARE(cellOf(panel), std::make_pair(i, 0));
        QCOMPARE(part<QLabel>(panel, "analog_label_1")->text(), QString("Analog %1").arg(i));
        QCOMPARE(part<QLabel>(panel, "voltage_label_1")->text(), QString("Voltage: "));
        QCOMPARE(part<QLabel>(panel, "voltage_value_1")->text(), QString("value"));
        QCOMPARE(part<QLabel>(panel, "java_label_1")->text(), QString("Java: "));
        QCOMPARE(part<QLabel>(panel, "java_value_1")->text(), QString("value"));
        auto* bar = part<QProgressBar>(panel, "analog_scale_1");
        QCOMPARE(bar->maximum(), AnalogPanel::kFullScaleMillivolts);
        QCOMPARE(bar->value(), 0);
      }
      for (int d = 0; d < 8; ++d) {
        auto* panel = console.tab->digitalPanel(m, d);
        // Digital panels fill two columns row by row: pin 5 lands in row 2, column 1.
        QCOMPARE(cellOf(panel), std::make_pair(d / 2, d % 2));
        QCOMPARE(part<QLabel>(panel, "digital_label_1")->text(), QString::number(d));
        QCOMPARE(part<QLabel>(panel, "State_label")->text(), QString("State read:"));
        auto* in = part<QPushButton>(panel, "input_button");
        auto* out = part<QPushButton>(panel, "output_button");
        QCOMPARE(in->text(), QString("IN"));
        // A pin starts as an input, so IN is already highlighted, the level box is locked and
        // polling is allowed.
        QCOMPARE(background(in), kSelected);
        QCOMPARE(out->text(), QString("OUT"));
        QVERIFY(out->styleSheet().isEmpty());  // the default background
        QVERIFY(!checkBox(panel)->isEnabled());
        QCOMPARE(checkBox(panel)->checkState(), Qt::Unchecked);
        auto* poll = part<QPushButton>(panel, "poll_button");
        QCOMPARE(poll->text(), QString("POLL"));
        QVERIFY(poll->isEnabled());
      }
    }
  }

  void analogPollReadsTheFourInputsEveryTick() {
    GpioConsole console;
    QVERIFY(console.connectHubs());
    console.chain->clearWireLog();
    part<QPushButton>(console.tab->ioPanel(1), "Button_1")->click();
    // The keep-alive job counts too, so 2 means keep-alive plus one refresh.
    QCOMPARE(console.app().jobCount(), std::size_t{2});

    // Eight reads make two full rounds of four channels, which shows that the poll repeats and is
    // not a single pass.
    QTRY_VERIFY_WITH_TIMEOUT(console.messages("GetADC", kSecondHub).size() >= 8, 5000);
    const auto reads = console.messages("GetADC", kSecondHub);
    for (std::size_t k = 0; k < 8; ++k) {
      // The log was cleared before the click, so index 0 is the first channel of the first round.
      // Index 5, for example, is channel 1 in the second round.
      QCOMPARE(reads[k], "GetADC to 3: adcChannel " + std::to_string(k % 4) + ", rawMode 0");
    }
    QVERIFY(console.messages("GetADC", kFirstHub).empty());

    // The exact reading is not fixed here. The test checks the form of the text and then that the
    // other label and the bar agree with it.
    const QRegularExpression volts(R"(^\d+\.\d{1,3}$)");
    for (int i = 0; i < 4; ++i) {
      auto* panel = console.tab->analogPanel(1, i);
      const QString java = part<QLabel>(panel, "java_value_1")->text();
      QVERIFY2(volts.match(java).hasMatch(), qPrintable(java));
      QCOMPARE(part<QLabel>(panel, "voltage_value_1")->text(), java + " volts");
      // Goes back from volts to millivolts. Rounding is needed because a decimal such as 1.234 has
      // no exact double, and plain truncation could lose a millivolt. The cap matches the bar's
      // full scale.
      QCOMPARE(part<QProgressBar>(panel, "analog_scale_1")->value(),
               std::min(qRound(java.toDouble() * 1000), AnalogPanel::kFullScaleMillivolts));
      // The panels of the module that was not polled must still show their start text.
      QCOMPARE(part<QLabel>(console.tab->analogPanel(0, i), "java_value_1")->text(),
               QString("value"));
    }
  }

  void outMakesThePinAnOutput() {
    GpioConsole console;
    QVERIFY(console.connectHubs());
    // An analog refresh is started first so that there is a job for OUT to end. The job count of 1
    // further down proves that it did.
    part<QPushButton>(console.tab->ioPanel(1), "Button_1")->click();
    console.chain->clearWireLog();
    auto* panel = console.tab->digitalPanel(1, 3);
    QVERIFY(makeOutput(console, 1, 3));

    QCOMPARE(console.app().jobCount(), std::size_t{1});
    QCOMPARE(background(part<QPushButton>(panel, "output_button")), kSelected);
    QCOMPARE(background(part<QPushButton>(panel, "input_button")), kOther);
    // An output is driven, not polled, so the poll button locks while the level box unlocks.
    QVERIFY(!part<QPushButton>(panel, "poll_button")->isEnabled());
    QVERIFY(checkBox(panel)->isEnabled());
    // The level the hub reports the output drives: low, as no level was sent.
    QTRY_COMPARE_WITH_TIMEOUT(checkBox(panel)->checkState(), Qt::Unchecked, 5000);
    // The same pin number on the other hub must stay an input, which catches a request sent to the
    // wrong address.
    QVERIFY(!console.simulatedPin(kFirstHub, 3).isOutput);

    // From now on only the keep-alive job runs, and no output value is ever sent: after the
    // direction, one read of the level the output drives.
    QTRY_VERIFY_WITH_TIMEOUT(count(console.received(), "KeepAlive") >= 6, 5000);
    const auto messages = console.messages();
    // Searched for instead of expected first, because a refresh round or keep-alive already under
    // way may still log packets after the clear.
    const auto direction = std::find(messages.begin(), messages.end(),
                                     "SetDIODirection to 3: dioPin 3, directionOutput 1");
    QVERIFY(direction != messages.end());
    QCOMPARE(count(messages, *direction), 1L);
    // Guards the dereference on the next line when the direction packet is the last one logged.
    QVERIFY(direction + 1 != messages.end());
    QCOMPARE(*(direction + 1), std::string("GetSingleDIOInput to 3: dioPin 3"));
    // Past the level read only background traffic may appear. One more GetADC here would mean that
    // the analog refresh outlived OUT.
    for (auto later = direction + 2; later != messages.end(); ++later) {
      QVERIFY2(later->starts_with("KeepAlive") || later->starts_with("GetModuleStatus"),
               later->c_str());
    }
    QVERIFY(console.messages("SetSingleDIOOutput", kSecondHub).empty());
  }

  void checkBoxSetsTheOutputLevel() {
    GpioConsole console;
    QVERIFY(console.connectHubs());
    QVERIFY(makeOutput(console, 1, 3));
    auto* box = checkBox(console.tab->digitalPanel(1, 3));
    // Each click toggles the box, so the expected order of values, 1 and then 0, depends on
    // starting from unchecked.
    QTRY_COMPARE_WITH_TIMEOUT(box->checkState(), Qt::Unchecked, 5000);  // the level it drives

    box->click();
    QCOMPARE(box->checkState(), Qt::Checked);
    // Waits for the first packet before clicking again, so that each click is matched with its own
    // message.
    QTRY_COMPARE_WITH_TIMEOUT(console.messages("SetSingleDIOOutput", kSecondHub).size(),
                              std::size_t{1}, 5000);
    box->click();
    QCOMPARE(box->checkState(), Qt::Unchecked);
    QTRY_COMPARE_WITH_TIMEOUT(console.messages("SetSingleDIOOutput", kSecondHub).size(),
                              std::size_t{2}, 5000);
    QCOMPARE(console.messages("SetSingleDIOOutput", kSecondHub),
             (std::vector<std::string>{"SetSingleDIOOutput to 3: dioPin 3, value 1",
                                       "SetSingleDIOOutput to 3: dioPin 3, value 0"}));
    // The last value sent was 0, so the pin ends low. Writing levels must not have changed its
    // direction.
    QVERIFY(!console.simulatedPin(kSecondHub, 3).outputLevel);
    QVERIFY(console.simulatedPin(kSecondHub, 3).isOutput);
  }

  void inMakesThePinAnInputAgain() {
    GpioConsole console;
    QVERIFY(console.connectHubs());
    QVERIFY(makeOutput(console, 1, 3));
    auto* panel = console.tab->digitalPanel(1, 3);
    QTRY_COMPARE_WITH_TIMEOUT(checkBox(panel)->checkState(), Qt::Unchecked, 5000);
    // OUT ended any refresh, so one is started again here to show that IN, unlike OUT, leaves it
    // running.
    part<QPushButton>(console.tab->ioPanel(1), "Button_1")->click();
    // Drops the direction packet that OUT sent. The list compared at the end can then hold just
    // the one from IN.
    console.chain->clearWireLog();

    part<QPushButton>(panel, "input_button")->click();
    QCOMPARE(console.app().jobCount(), std::size_t{2});  // the analog refresh stays
    QCOMPARE(background(part<QPushButton>(panel, "input_button")), kSelected);
    QCOMPARE(background(part<QPushButton>(panel, "output_button")), kOther);
    QVERIFY(part<QPushButton>(panel, "poll_button")->isEnabled());
    QVERIFY(!checkBox(panel)->isEnabled());
    QCOMPARE(checkBox(panel)->checkState(), Qt::Unchecked);  // the box stays as it was
    // The buttons change at once, but the hub gets the packet later, so its state needs a wait.
    // Once it has switched, the direction message is sure to be in the log.
    QTRY_VERIFY_WITH_TIMEOUT(!console.simulatedPin(kSecondHub, 3).isOutput, 5000);
    QCOMPARE(console.messages("SetDIODirection", kSecondHub),
             (std::vector<std::string>{"SetDIODirection to 3: dioPin 3, directionOutput 0"}));
  }

  void digitalPollFollowsTheInputLevel() {
    GpioConsole console;
    QVERIFY(console.connectHubs());
    console.chain->clearWireLog();
    auto* panel = console.tab->digitalPanel(1, 7);
    part<QPushButton>(panel, "poll_button")->click();
    QCOMPARE(console.app().jobCount(), std::size_t{2});

    // Each level differs from the one the box showed before, beginning with true against the
    // unchecked start. No step can pass on a stale state, so each one needs a fresh read.
    for (const bool level : {true, false, true}) {
      console.setInputLevel(kSecondHub, 7, level);
      QTRY_COMPARE_WITH_TIMEOUT(checkBox(panel)->checkState(), level ? Qt::Checked : Qt::Unchecked,
                                5000);
      QVERIFY(!checkBox(panel)->isEnabled());
    }
    const auto reads = console.messages("GetSingleDIOInput", kSecondHub);
    // Three level changes were shown, and each needed at least one read. The count comparison
    // below then requires that all the reads were for pin 7.
    QVERIFY(reads.size() >= 3);
    QCOMPARE(count(reads, "GetSingleDIOInput to 3: dioPin 7"), static_cast<long>(reads.size()));
    QVERIFY(console.messages("GetSingleDIOInput", kFirstHub).empty());
  }

  void analogPollEndsTheDigitalRefresh() {
    GpioConsole console;
    QVERIFY(console.connectHubs());
    part<QPushButton>(console.tab->digitalPanel(1, 7), "poll_button")->click();
    // Makes sure the digital refresh has really run before it is replaced. Otherwise the absence
    // of its reads at the end would prove nothing.
    QTRY_VERIFY_WITH_TIMEOUT(!console.messages("GetSingleDIOInput", kSecondHub).empty(), 5000);

    part<QPushButton>(console.tab->ioPanel(0), "Button_1")->click();
    // The count stays at 2 because the new refresh takes the place of the old one, even though it
    // belongs to the other module.
    QCOMPARE(console.app().jobCount(), std::size_t{2});
    // Every tick that starts after the first analog read runs the new list only.
    QTRY_VERIFY_WITH_TIMEOUT(!console.messages("GetADC", kFirstHub).empty(), 5000);
    console.chain->clearWireLog();
    QTRY_VERIFY_WITH_TIMEOUT(console.messages("GetADC", kFirstHub).size() >= 8, 5000);
    // By now two more analog rounds have been logged since the clear, time enough for a surviving
    // digital refresh to show itself.
    QCOMPARE(count(console.received(), "GetSingleDIOInput"), 0L);
  }

  void silentHubShowsThatThePinCouldNotBeRead() {
    GpioConsole console;
    QVERIFY(console.connectHubs());
    auto* box = checkBox(console.tab->digitalPanel(1, 2));
    // The level is set high so that a successful read shows as checked, which differs from both
    // the start state and the no-answer state.
    console.setInputLevel(kSecondHub, 2, true);
    part<QPushButton>(console.tab->digitalPanel(1, 2), "poll_button")->click();
    QTRY_COMPARE_WITH_TIMEOUT(box->checkState(), Qt::Checked, 5000);

    console.chain->setSilent(kSecondHub, true);
    // The third check state stands for an unknown level, so a failed read is not mistaken for low.
    // It needs the long timeout because the console first has to give up on the silent hub.
    QTRY_COMPARE_WITH_TIMEOUT(box->checkState(), Qt::PartiallyChecked, kSilentHubTimeout);
    QCOMPARE(box->text(), QString(nuv::console::kNoAnswerText));

    console.chain->setSilent(kSecondHub, false);
    // No button is pressed again: the refresh must survive the failures and pick up the level by
    // itself, clearing the no-answer text as well.
    QTRY_COMPARE_WITH_TIMEOUT(box->checkState(), Qt::Checked, kSilentHubTimeout);
    QVERIFY(box->text().isEmpty());
  }

  void refusedReadingShowsThatTheInputsCouldNotBeRead() {
    GpioConsole console;
    QVERIFY(console.connectHubs());
    // Only this packet type is refused, and the hub still answers everything else. That is why 5
    // seconds are enough here, unlike with a silent hub.
    console.chain->setRefused(kFirstHub, nuv::GetADC::kType, true);
    part<QPushButton>(console.tab->ioPanel(0), "Button_1")->click();
    const QString noAnswer(nuv::console::kNoAnswerText);
    for (int i = 0; i < 4; ++i) {
      auto* panel = console.tab->analogPanel(0, i);
      QTRY_COMPARE_WITH_TIMEOUT(part<QLabel>(panel, "voltage_value_1")->text(), noAnswer, 5000);
      // Needs no wait of its own, since a panel changes both texts in the same update.
      QCOMPARE(part<QLabel>(panel, "java_value_1")->text(), noAnswer);
    }

    console.chain->setRefused(kFirstHub, nuv::GetADC::kType, false);
    for (int i = 0; i < 4; ++i) {
      // As the reading itself is not fixed, the unit at the end is what tells a real value from
      // the no-answer text. Recovery again comes from the running refresh, without a second click.
      QTRY_VERIFY_WITH_TIMEOUT(part<QLabel>(console.tab->analogPanel(0, i), "voltage_value_1")
                                   ->text()
                                   .endsWith(" volts"),
                               5000);
    }
  }
};

// Supplies a main() with the QApplication that widgets need. The .moc include after it is required
// because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_MAIN(GpioTest)
#include "gpio_test.moc"
