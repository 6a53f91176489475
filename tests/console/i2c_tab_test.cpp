// The "I2C Devices" tab: bus panels that probe, bring up and poll a sensor, and the IMU
// panel of every hub, against the simulated hubs.

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QtTest>
#include <algorithm>

#include "protocol/NUVmessages.h"
#include "sensors/SensorKind.h"
#include "sim/SimulatedHub.h"
#include "sim/i2c/I2CChip.h"
#include "tests/console/ConsoleFixture.h"
#include "tests/console/i2c/FixedChips.h"
#include "tests/support/I2CWire.h"

using nuv::ZentAllReading;
using nuv::console::test::ConsoleFixture;
using nuv::console::test::KiroReading;
using nuv::sim::ChipKind;
namespace fixed = nuv::console::test;

// Makes both reading types storable in a QVariant, which QTest::addColumn and QFETCH need for the
// colour tests' tables. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(ZentAllReading)
Q_DECLARE_METATYPE(KiroReading)

namespace {

// Hub 0 of the fixture's chain: a distance sensor on bus 1, a Zent on bus 2, a Kiro on
// bus 3, nothing but the IMU on bus 0.
constexpr std::uint8_t kHub = 2;
constexpr int kEmptyBus = 0;
constexpr int kDistanceBus = 1;
constexpr int kZentBus = 2;
constexpr int kKiroBus = 3;
// Compared with the slave addresses in the wire log. INIT tries them in the order 0x29, 0x52,
// 0x39.
constexpr int kDistanceAddress = 0x29;
constexpr int kZentAddress = 0x52;
constexpr int kKiroAddress = 0x39;
constexpr int kImuAddress = 0x28;

// Upper bounds, not delays: the waits return as soon as their condition holds, so a generous limit
// costs time only in a failing run.
constexpr int kProbeTimeoutMs = 30000;
constexpr int kReadoutTimeoutMs = 10000;

// What a panel reads before INIT and again after a probe that found nothing. A found Kiro keeps
// both texts too, so they don't tell whether a sensor is there.
const QString kDefaultDevice = "I2C Device (default: Color Sensor)";
const QString kDefaultValue = "Value (default: R,G,B,C,Prox)";

// The widgets of one bus panel.
struct BusPanel {
  // The pointers refer to widgets in the fixture's window, so a BusPanel must not be used after
  // its ConsoleFixture is gone. They are null when no panel has the title asked for.
  QGroupBox* pack = nullptr;
  QLabel* device = nullptr;
  QPushButton* init = nullptr;
  QPushButton* poll = nullptr;
  QLabel* valueLabel = nullptr;
  QLabel* value = nullptr;
};

// The object names repeat from panel to panel, so the title picks the frame and the children are
// then looked up inside that frame. Without a match the result is all null, so check `pack` where
// the panel may be missing.
BusPanel busPanel(const ConsoleFixture& console, int module, int bus) {
  const QString title = QString("Module: %1 I2C Bus: %2").arg(module).arg(bus);
  BusPanel panel;
  for (auto* pack : console.findAll<QGroupBox>("i2c_pack")) {
    if (pack->title() == title) panel.pack = pack;
  }
  if (panel.pack == nullptr) return panel;
  panel.device = panel.pack->findChild<QLabel*>("I2C_label");
  panel.init = panel.pack->findChild<QPushButton*>("Config_button");
  panel.poll = panel.pack->findChild<QPushButton*>("Poll_button");
  panel.valueLabel = panel.pack->findChild<QLabel*>("Val_label");
  panel.value = panel.pack->findChild<QLabel*>("I2C_value");
  return panel;
}

// The IMU panel of hub `module`: the IMU frames come in module order.
QGroupBox* imuPack(const ConsoleFixture& console, int module) {
  // The IMU frames share the object name "i2c_pack" with the bus panels, so the title sorts them
  // out. A `module` past the last IMU frame gives null: with two hubs, 0 and 1 find a frame and 2
  // does not.
  QList<QGroupBox*> packs;
  for (auto* pack : console.findAll<QGroupBox>("i2c_pack")) {
    if (pack->title() == "IMU") packs.push_back(pack);
  }
  return module < packs.size() ? packs[module] : nullptr;
}

// Reads hub 0's panel and dereferences it unchecked, so the hubs must be connected first and
// `label` must name a child of the frame.
QString imuText(const ConsoleFixture& console, const char* label) {
  return imuPack(console, 0)->findChild<QLabel*>(label)->text();
}

// Presses "INIT": the caption reads "Wait" while the probe runs, then "INIT" again.
bool initBus(const BusPanel& panel) {
  panel.init->click();
  // "Wait" must be there as soon as click() returns. Without this check a press that did nothing
  // would pass, because the caption already reads "INIT" and the wait below would end at once.
  if (panel.init->text() != "Wait") return false;
  // True means that the probe ended, not that it found a sensor; callers check the value text and
  // the POLL button for that.
  return QTest::qWaitFor([&] { return panel.init->text() == "INIT"; }, kProbeTimeoutMs);
}

// Covers what the wire log holds since it was last cleared, and just the traffic to kHub, so it
// fits module 0's panels. Tests clear the log first to keep earlier traffic out.
QList<int> probedSlaves(const ConsoleFixture& console, int bus) {
  const auto slaves =
      nuv::test::slavesInOrder(nuv::test::i2cCommands(console.chain->wireLog(), kHub), bus);
  return QList<int>(slaves.begin(), slaves.end());
}

// The bytes written on bus `bus` to `slave` with single-byte writes: the registers selected.
QList<int> selectedRegisters(const ConsoleFixture& console, int bus, int slave) {
  QList<int> registers;
  for (const auto& command : nuv::test::i2cCommands(console.chain->wireLog(), kHub)) {
    // Multi-byte writes are skipped, so registers that are written with a value don't appear.
    // Repeats stay in the list, in the order of the log.
    if (command.name == "I2CWriteSingleByte" && command.bus == bus &&
        command.slaveAddress == slave) {
      registers.push_back(command.busBytes.front());
    }
  }
  return registers;
}

long keepAlivesTo(const ConsoleFixture& console, std::uint8_t hub) {
  // The log is kept in a local so that begin() and end() belong to the same container.
  const auto records = console.chain->wireLog();
  return std::count_if(records.begin(), records.end(), [&](const auto& record) {
    return record.name == "KeepAlive" && record.destination == hub;
  });
}

}  // namespace

// Qt Test runs the private slots as tests and feeds a slot from the `_data` slot of the same name,
// once per row. Each test builds its own ConsoleFixture, so no hub state, driver or job carries
// over to the next.
class I2CTabTest : public QObject {
  Q_OBJECT

 private slots:
  void panelsStartWithTheirCaptionsAndPollDisabled() {
    ConsoleFixture console;
    QVERIFY(console.connectHubs());
    for (int module = 0; module < 2; ++module) {
      for (int bus = 0; bus < 4; ++bus) {
        const BusPanel panel = busPanel(console, module, bus);
        QVERIFY(panel.pack != nullptr);
        QCOMPARE(panel.device->text(), kDefaultDevice);
        QCOMPARE(panel.init->text(), QString("INIT"));
        QCOMPARE(panel.poll->text(), QString("POLL"));
        QVERIFY(!panel.poll->isEnabled());
        QCOMPARE(panel.valueLabel->text(), kDefaultValue);
        QCOMPARE(panel.value->text(), QString("n/a"));
      }
      QGroupBox* imu = imuPack(console, module);
      QVERIFY(imu != nullptr);
      QCOMPARE(imu->findChild<QLabel*>("Label_2")->text(), QString("IMU Sensor"));
      QCOMPARE(imu->findChild<QPushButton*>("Poll_button")->text(), QString("POLL"));
      QCOMPARE(imu->findChild<QLabel*>("Euler_label")->text(), QString("Heading, Roll, Pitch:"));
      QCOMPARE(imu->findChild<QLabel*>("Accel_label")->text(), QString("Gravity (m/s^2):"));
      QCOMPARE(imu->findChild<QLabel*>("Euler_value")->text(), QString("n/a"));
      QCOMPARE(imu->findChild<QLabel*>("Accel_value")->text(), QString("n/a"));
    }
    // Two hubs must give exactly two IMU frames; a third would be returned here.
    QVERIFY(imuPack(console, 2) == nullptr);
  }

  // The probe stops at the first sensor that answers, so `probed` is the address list up to the
  // one found: one entry for the distance sensor, two for the Zent, three for the Kiro.
  void initProbesDistanceThenZentThenKiro_data() {
    QTest::addColumn<int>("bus");
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("valueLabel");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("pollEnabled");
    QTest::addColumn<QList<int>>("probed");
    // The labels of a found sensor are padded with blanks to 39 and 23 characters.
    QTest::newRow("distance") << kDistanceBus << "Lumo Distance Sensor" + QString(19, ' ')
                              << "Value (Distance mm)" + QString(4, ' ')
                              << "NUV Lumo Distance Sensor Found" << true
                              << QList<int>{kDistanceAddress};
    // The device label is 17 characters plus 22 blanks, 39 in all, the same width as the distance
    // sensor's 20 plus 19.
    QTest::newRow("zent") << kZentBus << "Color Sensor Zent" + QString(22, ' ') << kDefaultValue
                          << "Color Sensor Zent Found" << true
                          << QList<int>{kDistanceAddress, kZentAddress};
    QTest::newRow("kiro") << kKiroBus << kDefaultDevice << kDefaultValue
                          << "Color Sensor Kiro Found" << true
                          << QList<int>{kDistanceAddress, kZentAddress, kKiroAddress};
    // The probe goes just as far as for the Kiro and leaves the same labels; the value text and
    // the disabled POLL tell the two cases apart.
    QTest::newRow("nothing") << kEmptyBus << kDefaultDevice << kDefaultValue
                             << "Device did not initialize" << false
                             << QList<int>{kDistanceAddress, kZentAddress, kKiroAddress};
  }

  void initProbesDistanceThenZentThenKiro() {
    QFETCH(int, bus);
    ConsoleFixture console;
    QVERIFY(console.connectHubs());
    const BusPanel panel = busPanel(console, 0, bus);
    const auto jobsBefore = console.app().jobCount();
    // Drops the traffic of connecting, so that the log compared below holds the probe.
    console.chain->clearWireLog();

    QVERIFY(initBus(panel));

    QTEST(panel.device->text(), "device");
    QTEST(panel.valueLabel->text(), "valueLabel");
    QTEST(panel.value->text(), "value");
    QTEST(panel.poll->isEnabled(), "pollEnabled");
    QTEST(probedSlaves(console, bus), "probed");
    // A probe must leave no job behind; it is POLL that starts the repeated reading.
    QCOMPARE(console.app().jobCount(), jobsBefore);
  }

  void distancePollShowsTheRange_data() {
    QTest::addColumn<int>("millimetres");
    QTest::addColumn<bool>("ready");
    QTest::addColumn<QString>("readout");
    QTest::newRow("range") << 123 << true << "123mm";
    // A range that never becomes ready shows as 65535, the largest 16-bit value. The chip holds 0,
    // so a readout taken from its range register would show "0mm" and fail.
    QTest::newRow("timed out") << 0 << false << "65535mm";
  }

  void distancePollShowsTheRange() {
    QFETCH(int, millimetres);
    QFETCH(bool, ready);
    QFETCH(QString, readout);
    ConsoleFixture console;
    QVERIFY(console.connectHubs());
    const BusPanel panel = busPanel(console, 0, kDistanceBus);
    // INIT runs against the fixture's own chip; the chip with the known reading is plugged in
    // afterwards, so the poll has to fetch its value afresh.
    QVERIFY(initBus(panel));
    fixed::plugIn(*console.chain, kHub, kDistanceBus, ChipKind::Lumo,
                  fixed::distanceChip(static_cast<std::uint16_t>(millimetres), ready));

    panel.poll->click();

    // Checked straight after the click, before the event loop runs again, so the job must be added
    // by the click itself.
    QCOMPARE(console.app().jobCount(), std::size_t{2});
    QTRY_COMPARE_WITH_TIMEOUT(panel.value->text(), readout, kReadoutTimeoutMs);
    // INIT pads this label with four blanks; after a poll it stands without them.
    QCOMPARE(panel.valueLabel->text(), QString("Value (Distance mm)"));
  }

  // The reading lists red, green, blue, infrared and proximity. The readout puts the computed
  // clear value in fourth place and does not show infrared itself.
  void zentPollShowsClearFromTheColours_data() {
    QTest::addColumn<ZentAllReading>("reading");
    QTest::addColumn<QString>("readout");
    // clear = red + green + blue - 2 * infrared
    QTest::newRow("bright") << ZentAllReading{1000, 2000, 3000, 100, 42}
                            << "1000, 2000, 3000, 5800, 42";
    // 10 + 10 + 10 - 2 * 100 = -170: clear can fall below zero and must be shown signed, not
    // wrapped or clamped.
    QTest::newRow("infrared only") << ZentAllReading{10, 10, 10, 100, 5} << "10, 10, 10, -170, 5";
  }

  void zentPollShowsClearFromTheColours() {
    QFETCH(ZentAllReading, reading);
    QFETCH(QString, readout);
    ConsoleFixture console;
    QVERIFY(console.connectHubs());
    const BusPanel panel = busPanel(console, 0, kZentBus);
    QVERIFY(initBus(panel));
    // Taken after INIT and compared after the poll: a Zent readout of up to 26 characters, as in
    // the first row, must leave the font alone.
    const QFont font = panel.value->font();
    fixed::plugIn(*console.chain, kHub, kZentBus, ChipKind::Zent, fixed::zentChip(reading));

    panel.poll->click();

    QTRY_COMPARE_WITH_TIMEOUT(panel.value->text(), readout, kReadoutTimeoutMs);
    QCOMPARE(panel.value->font(), font);
    QCOMPARE(panel.valueLabel->text(), kDefaultValue);
  }

  void kiroPollShowsFiveCountsAndFitsTheFont_data() {
    QTest::addColumn<KiroReading>("reading");
    QTest::addColumn<QString>("readout");
    QTest::addColumn<int>("pointSize");
    // The two rows sit on either side of the limit. Five four-digit counts and four ", "
    // separators make 5 * 4 + 4 * 2 = 28 characters, which keep 10 points; one more digit makes 29
    // and drops the font to 8.
    QTest::newRow("28 characters")
        << KiroReading{1234, 2345, 3456, 4567, 5678} << "1234, 2345, 3456, 4567, 5678" << 10;
    QTest::newRow("29 characters")
        << KiroReading{12345, 2345, 3456, 4567, 5678} << "12345, 2345, 3456, 4567, 5678" << 8;
  }

  void kiroPollShowsFiveCountsAndFitsTheFont() {
    QFETCH(KiroReading, reading);
    QFETCH(QString, readout);
    ConsoleFixture console;
    QVERIFY(console.connectHubs());
    const BusPanel panel = busPanel(console, 0, kKiroBus);
    QVERIFY(initBus(panel));
    fixed::plugIn(*console.chain, kHub, kKiroBus, ChipKind::Kiro, fixed::kiroChip(reading));
    // INIT talks to the Kiro as well, so the log is cleared here to make the first registers found
    // below those of the poll.
    console.chain->clearWireLog();

    panel.poll->click();

    QTRY_COMPARE_WITH_TIMEOUT(panel.value->text(), readout, kReadoutTimeoutMs);
    QTEST(panel.value->font().pointSize(), "pointSize");
    // Five reads, each selecting its data register: red, green, blue, clear, proximity.
    QCOMPARE(selectedRegisters(console, kKiroBus, kKiroAddress).mid(0, 5),
             (QList<int>{0xB6, 0xB8, 0xBA, 0xB4, 0xBC}));
  }

  // Every sensor of the table in turn, its simulated chip plugged into bus 0 beside the
  // IMU: "INIT" shows the row's labels and found text, "POLL" the readout of its readings.
  void everySensorOfTheTableIsFoundAndPolled() {
    ConsoleFixture console;
    QVERIFY(console.connectHubs());
    const BusPanel panel = busPanel(console, 0, kEmptyBus);
    for (const auto& sensor : nuv::kSensors) {
      // The cast relies on the sensor kinds and ChipKind having the same numeric values, so a kind
      // added to one must be added to the other at the same place.
      const auto chip = static_cast<ChipKind>(sensor.kind);
      // A string_view need not end in a null character, so its length is passed along.
      const auto text = [](std::string_view view) {
        return QString::fromUtf8(view.data(), static_cast<qsizetype>(view.size()));
      };
      const QString name = text(sensor.name);
      const QString found = text(sensor.foundText);
      fixed::plugIn(*console.chain, kHub, kEmptyBus, chip, nuv::sim::makeChip(chip));

      QVERIFY2(initBus(panel), qPrintable(name));
      QCOMPARE(panel.value->text(), found);
      // The panel pads its label with blanks while the table holds the bare text, hence trimmed().
      QCOMPARE(panel.device->text().trimmed(), text(sensor.deviceLabel));
      QVERIFY2(panel.poll->isEnabled(), qPrintable(name));

      panel.poll->click();
      // The panel still shows the found text at this point, so any other text means that a readout
      // has arrived.
      QTRY_VERIFY2_WITH_TIMEOUT(panel.value->text() != found, qPrintable(name), kReadoutTimeoutMs);
      // A leading digit rules out the failure texts "no device" and "bad answer", which would also
      // differ from the found text.
      QVERIFY2(panel.value->text().contains(QRegularExpression("^[0-9]")),
               qPrintable(name + ": " + panel.value->text()));
      QCOMPARE(panel.valueLabel->text(), text(sensor.valueLabel));
      // The next sensor's chip replaces this one at its own address only.
      console.chain->withHub(kHub, [&](nuv::sim::SimulatedHub& hub) {
        // Left plugged in, this chip would go on answering on the bus, and a later INIT could find
        // it instead of the next row's sensor.
        hub.state().i2c.at(kEmptyBus).detach(nuv::sim::chipAddress(chip));
      });
    }
  }

  void imuPollShowsOrientationAndGravity() {
    ConsoleFixture console;
    QVERIFY(console.connectHubs());
    // Heading 90, roll 0.5, pitch 1.25 degrees; gravity 9.81, -9.81, 0 m/s².
    fixed::plugIn(*console.chain, kHub, 0, ChipKind::Imu,
                  fixed::imuChip({1440, 8, 20, 981, -981, 0}));
    console.chain->clearWireLog();

    imuPack(console, 0)->findChild<QPushButton*>("Poll_button")->click();

    QCOMPARE(console.app().jobCount(), std::size_t{2});
    // The raw angles are sixteenths of a degree: 1440 / 16 = 90, 8 / 16 = 0.5 and 20 / 16 = 1.25.
    // Pitch is shown with its sign turned, so 1.25 reads -1.250.
    QTRY_COMPARE_WITH_TIMEOUT(imuText(console, "Euler_value"), QString("90.000, 0.500, -1.250"),
                              kReadoutTimeoutMs);
    // The raw gravity is in hundredths: 981 / 100 = 9.81. There is no wait here, so this label
    // must be filled by the time the angles show.
    QCOMPARE(imuText(console, "Accel_value"), QString("X: 9.810, Y: -9.810, Z: 0.000"));
    // The IMU is brought up (register writes) before its readings are fetched.
    const auto commands = nuv::test::i2cCommands(console.chain->wireLog(), kHub);
    QVERIFY(!commands.empty());
    // The log was cleared before the click, so its first command belongs to the IMU poll. A read
    // in this place would mean that the sensor was not set up first.
    QCOMPARE(commands.front().name, std::string("I2CWriteMultipleBytes"));
    QCOMPARE(commands.front().slaveAddress, kImuAddress);
    QVERIFY(std::all_of(commands.begin(), commands.end(),
                        [](const auto& command) { return command.bus == 0; }));
  }

  void imuPollStopsTheBusRefresh() {
    ConsoleFixture console;
    QVERIFY(console.connectHubs());
    const BusPanel panel = busPanel(console, 0, kDistanceBus);
    QVERIFY(initBus(panel));
    panel.poll->click();
    QTRY_VERIFY_WITH_TIMEOUT(panel.value->text().endsWith("mm"), kReadoutTimeoutMs);

    imuPack(console, 0)->findChild<QPushButton*>("Poll_button")->click();
    QTRY_VERIFY_WITH_TIMEOUT(imuText(console, "Euler_value") != "n/a", kReadoutTimeoutMs);
    console.chain->clearWireLog();
    // Showing that something no longer happens needs time to pass: two keep-alives after the
    // clearing prove that the hub is still being talked to, while a running bus refresh would have
    // left its traffic.
    QTRY_VERIFY_WITH_TIMEOUT(keepAlivesTo(console, kHub) >= 2, kReadoutTimeoutMs);

    QCOMPARE(probedSlaves(console, kDistanceBus), QList<int>{});
    // The IMU is read in the same stretch of log, so the empty list for the distance bus does not
    // come from polling having stopped altogether.
    QCOMPARE(probedSlaves(console, 0), QList<int>{kImuAddress});
    // The same count as after a single POLL: the IMU's job takes the place of the bus's job
    // instead of adding to it.
    QCOMPARE(console.app().jobCount(), std::size_t{2});
  }

  // Both sensors sit on bus 0 of the same hub, so this guards against one driver overwriting the
  // other when drivers are stored by hub and bus.
  void aBusZeroSensorAndTheImuAreKeptSideBySide() {
    ConsoleFixture console;
    QVERIFY(console.connectHubs());
    fixed::plugIn(*console.chain, kHub, 0, ChipKind::Kiro, fixed::kiroChip({11, 22, 33, 44, 55}));
    fixed::plugIn(*console.chain, kHub, 0, ChipKind::Imu, fixed::imuChip({160, 0, 0, 0, 0, 0}));
    const BusPanel panel = busPanel(console, 0, 0);
    QVERIFY(initBus(panel));
    QCOMPARE(panel.value->text(), QString("Color Sensor Kiro Found"));

    imuPack(console, 0)->findChild<QPushButton*>("Poll_button")->click();
    // 160 / 16 = 10 degrees. The last angle reads "-0.000" because turning the sign of a
    // floating-point zero gives negative zero, which prints with its minus.
    QTRY_COMPARE_WITH_TIMEOUT(imuText(console, "Euler_value"), QString("10.000, 0.000, -0.000"),
                              kReadoutTimeoutMs);

    // No second INIT comes before this: the Kiro driver found earlier must still be in place after
    // the IMU was brought up on its bus.
    panel.poll->click();
    QTRY_COMPARE_WITH_TIMEOUT(panel.value->text(), QString("11, 22, 33, 44, 55"),
                              kReadoutTimeoutMs);
  }

  void failingProbeRestoresInitAndReportsIt() {
    ConsoleFixture console;
    QVERIFY(console.connectHubs());
    const BusPanel panel = busPanel(console, 0, kZentBus);
    // Every read fails: the hub refuses the read-status queries.
    console.chain->setRefused(kHub, nuv::I2CReadStatusQuery::kType, true);

    // The refusal is set after connecting, so it meets the probe. The button must come back even
    // though the reads fail, and the panel then looks as if no sensor had been found.
    QVERIFY(initBus(panel));

    QCOMPARE(panel.value->text(), QString("Device did not initialize"));
    QCOMPARE(panel.device->text(), kDefaultDevice);
    QCOMPARE(panel.valueLabel->text(), kDefaultValue);
    QVERIFY(!panel.poll->isEnabled());
  }

  void initAfterTheSensorWasRemovedKeepsPollAndPollsTheNewDriver() {
    ConsoleFixture console;
    QVERIFY(console.connectHubs());
    const BusPanel panel = busPanel(console, 0, kZentBus);
    QVERIFY(initBus(panel));
    fixed::plugIn(*console.chain, kHub, kZentBus, ChipKind::Zent, fixed::blankChip());

    // The second INIT no longer recognises a Zent at its address and goes on to the Kiro, the last
    // one tried, whose driver stays stored although it did not initialise.
    QVERIFY(initBus(panel));
    QCOMPARE(panel.value->text(), QString("Device did not initialize"));
    // Differs from a first INIT that finds nothing, which leaves POLL disabled: a failed probe
    // does not take back what an earlier one enabled.
    QVERIFY(panel.poll->isEnabled());

    console.chain->clearWireLog();
    panel.poll->click();
    // The Kiro driver now stored is polled; the hub reports that nothing answers on its
    // address, and the readout says so instead of showing zeros.
    QTRY_COMPARE_WITH_TIMEOUT(panel.value->text(), QString("no device"), kReadoutTimeoutMs);
    // 0xB6 is the Kiro's red register, the first that its poll selects, so this shows which driver
    // was used and not just that a read failed.
    QCOMPARE(selectedRegisters(console, kZentBus, kKiroAddress).mid(0, 1), (QList<int>{0xB6}));
  }

  void readoutsShowWhenTheHubCannotBeRead() {
    ConsoleFixture console;
    QVERIFY(console.connectHubs());
    const BusPanel panel = busPanel(console, 0, kKiroBus);
    QVERIFY(initBus(panel));
    panel.poll->click();
    // The found text "Color Sensor Kiro Found" has no comma, so this waits for real counts before
    // the reads start to fail.
    QTRY_VERIFY_WITH_TIMEOUT(panel.value->text().contains(", "), kReadoutTimeoutMs);

    // The hub refuses the reads: the readouts say the answer was wrong.
    console.chain->setRefused(kHub, nuv::I2CReadStatusQuery::kType, true);
    // POLL is not pressed again: the running refresh has to replace the good counts by itself, so
    // that stale values don't stay on show.
    QTRY_COMPARE_WITH_TIMEOUT(panel.value->text(), QString("bad answer"), kReadoutTimeoutMs);

    imuPack(console, 0)->findChild<QPushButton*>("Poll_button")->click();
    QTRY_COMPARE_WITH_TIMEOUT(imuText(console, "Euler_value"), QString("bad answer"),
                              kReadoutTimeoutMs);
    // A failed IMU read must fill both labels; otherwise gravity would still read "n/a" beside the
    // reported failure.
    QCOMPARE(imuText(console, "Accel_value"), QString("bad answer"));
  }
};

// Supplies main() with the application object that the widgets need. The test class is declared in
// a .cpp file, so its .moc has to be included after it.
QTEST_MAIN(I2CTabTest)
#include "i2c_tab_test.moc"
