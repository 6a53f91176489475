// The Firmware tab: versions, address change, file checks, flashing and the start-up
// driver check.

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <memory>
#include <span>

#include "bootloader/BootLoaderTarget.h"
#include "bootloader/Crc32.h"
#include "console/core/HubSession.h"
#include "console/firmware/AddressEntry.h"
#include "console/firmware/DeviceInfoPanel.h"
#include "console/firmware/DriverCheck.h"
#include "console/firmware/SimulatedBridge.h"
#include "console/ftdi/SimulatedFt230x.h"
#include "device/HubSettings.h"
#include "device/firmware/FirmwareCheck.h"
#include "link/NUVComPorts.h"
#include "link/ftdi/LibFtdi.h"
#include "tests/console/CapturedOutput.h"
#include "tests/console/firmware/FirmwareConsole.h"
#include "tests/console/firmware/RecordingFtdi.h"
#include "tests/console/firmware/StandInFlasher.h"

using nuv::FtdiAccess;
using nuv::FtdiDevice;
using nuv::FtdiError;
using nuv::LibFtdi;
using nuv::console::DeviceInfoPanel;
using nuv::console::SimulatedFt230x;
using nuv::console::test::CapturedOutput;
using nuv::console::test::FirmwareConsole;
using nuv::console::test::ft230x;
using nuv::console::test::RecordingFtdi;
using nuv::console::test::StandInFlasher;

// QTest::addColumn and QFETCH carry values through QVariant, which needs the shared pointer
// registered as a metatype. The macro has to stand at global scope and ahead of the test class,
// whose flashStopsWithoutAnFt230x table has a column of this type.
Q_DECLARE_METATYPE(std::shared_ptr<FtdiAccess>)

namespace {

// The text box starts with exactly this text, tabs and line breaks included, and the flash
// messages are appended to it. Tests therefore build their expected text as kWarning plus what
// follows, and a flash that writes nothing to the box must leave it equal to kWarning.
const QString kWarning =
    "Firmware update to be performed to the Corvane Hub connected via USB only. \n\t\t\n"
    "Firmware update is to be performed with only NUV qualified .bin files located in the "
    "default installation directory\n\t\t\n\nWARNING: incorrect firmware can brick the "
    "device.\n\nModified firmware files are not KLT legal.";
const QString kProgrammingComplete =
    "Programming Complete, status LED should be blinking,\nyou can now connect to the hub.";
// One reason serves both ends of the size range: a file of 999 bytes is refused with the same
// words as one of 1048577 bytes.
const QString kSizeReason = "Invalid binary size, valid firmware is < 1MB";
const QString kExtensionReason = "Invalid file name, firmware file extension is '.bin'";
// The loader must not be able to find a library of this name. The tests compare the loader's own
// error text, which begins with the name.
constexpr const char* kMissingLibrary = "libnuv-missing.so.2";

// A firmware image of `size` bytes at dir/name; with a version, it names it after the marker.
QString writeImage(const QTemporaryDir& dir, const QString& name, qint64 size,
                   const QByteArray& version = {}) {
  // The filler is a single repeated byte, so the file's size and the optional version marker are
  // all that tells one image from another.
  QByteArray bytes(size, '\x5A');
  if (!version.isEmpty()) {
    const QByteArray marker = "NUVFW:" + version + '\0';
    // As many bytes are replaced as are inserted, so the image keeps its size as long as the
    // marker fits behind offset 64. "NUV Corvane Hub 2.0.0 (flashed)" has 31 characters; with the
    // 6 of "NUVFW:" and the closing zero the marker takes 38 bytes, at offsets 64 to 101 of a
    // 20000-byte image.
    bytes.replace(64, marker.size(), marker);
  }
  QFile file(dir.filePath(name));
  // Nothing closes the file explicitly: the QFile is destroyed on return, which flushes and closes
  // it, so the caller gets the path of a complete file. The QTemporaryDir must outlive every use
  // of that path, since it removes the file with itself.
  file.open(QIODevice::WriteOnly);
  file.write(bytes);
  return file.fileName();
}

QStringList qLines(const std::vector<std::string>& lines) {
  QStringList result;
  for (const auto& line : lines) result << QString::fromStdString(line);
  return result;
}

QList<DeviceInfoPanel*> addressPanels(const FirmwareConsole& console) {
  return console.findAll<DeviceInfoPanel>("device_info");
}

QLineEdit& addressEntry(DeviceInfoPanel& panel) {
  return *panel.findChild<QLineEdit*>("addr_entry");
}

QStringList addressEntries(const FirmwareConsole& console) {
  QStringList texts;
  for (auto* panel : addressPanels(console)) texts << addressEntry(*panel).text();
  return texts;
}

// The click only starts the change. The hub is addressed afterwards, so callers wait with
// QTRY_COMPARE for the chain and the entries instead of comparing at once.
void clickSetAddress(DeviceInfoPanel& panel) {
  panel.findChild<QPushButton*>("Set_address_button")->click();
}

// Replaces the entry's text by typing `text` over it.
void typeOver(QLineEdit& entry, const QString& text) {
  // With everything selected the first key replaces the old text and the others append, so the
  // entry's rule judges each step: "10" over "2" passes through "1" and then "10".
  entry.selectAll();
  QTest::keyClicks(&entry, text);
}

long sentTo(const FirmwareConsole& console, const std::string& name, std::uint8_t destination) {
  // The log is copied once, so both iterators belong to the same snapshot. The count has type long
  // here, which is why callers compare it with 1L: QCOMPARE wants equal types.
  const auto log = console.chain->wireLog();
  return std::count_if(log.begin(), log.end(), [&](const auto& record) {
    return record.name == name && record.destination == destination;
  });
}

// A simulated FT230X whose boot loader refuses every image.
std::shared_ptr<FtdiAccess> refusingBridge(nuv::sim::SimulatedChain& chain) {
  // The callable keeps a reference to the chain, so the chain has to be alive whenever the bridge
  // is used. It puts the chain into its boot loader with a fault that refuses data, and the flash
  // then fails while writing, not on entry.
  return std::make_shared<SimulatedFt230x>(
      "DSIMULATED", [&chain] { chain.enterBootLoader(nuv::boot::TargetFault::RefuseData); });
}

// What the flash prints up to the flasher's name with one FT230X listed.
QStringList bootLoaderEntryLines(const QString& serialNumber) {
  return {"looking for the FT230X", "element: FT230X Basic UART", "serial: " + serialNumber,
          "board is in program mode, LED should not be flashing"};
}

// Runs `work` on the console's hub I/O thread and waits for it; its result, false on timeout.
bool onHubThread(FirmwareConsole& console, std::function<bool(nuv::console::HubSession&)> work) {
  // The optional separates "not finished yet" from "finished with false"; to the caller, a timeout
  // and a false outcome look the same.
  std::optional<bool> result;
  console.app().hubWork([&result, work = std::move(work)](nuv::console::HubSession& session) {
    const bool outcome = work(session);
    // The outcome is posted to the application's thread instead of being stored here. That way
    // `result` is written by the event loop that qWaitFor runs, on the thread that reads it, and
    // needs no lock. Whatever `work` wrote through its own captures is also complete by then.
    QMetaObject::invokeMethod(qApp, [&result, outcome] { result = outcome; });
  });
  return QTest::qWaitFor([&result] { return result.has_value(); }, 30000) && *result;
}

}  // namespace

// Qt Test runs each private slot as a test. A slot named like another with "_data" added supplies
// its rows, and the test runs once per row, with QFETCH picking up the columns by name. Tests that
// need a window build their own FirmwareConsole, so hubs, chosen file and open boxes do not carry
// over from one to the next.
class FirmwareTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs once before the first test. From here on QStandardPaths gives test locations for writable
  // files, so what is stored through it stays out of the user's real directories.
  void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

  void fileCheck_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("size");  // -1: no such file
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("reason");
    // The accepted range includes both ends: 1000 and 1048576 bytes pass, while 999 and 1048577
    // are refused further down.
    QTest::newRow("smallest") << "hub.bin" << qint64{1000} << true << "";
    QTest::newRow("largest") << "hub.bin" << qint64{1048576} << true << "";
    QTest::newRow("dots before the extension") << "hub.v2.bin" << qint64{4096} << true << "";
    QTest::newRow("one byte short") << "hub.bin" << qint64{999} << false << kSizeReason;
    QTest::newRow("one byte over") << "hub.bin" << qint64{1048577} << false << kSizeReason;
    // The extension is compared with its case, so "BIN" is not "bin".
    QTest::newRow("upper-case extension") << "hub.BIN" << qint64{4096} << false << kExtensionReason;
    QTest::newRow("no extension") << "hub" << qint64{4096} << false << kExtensionReason;
    // A name that is only ".bin" counts as having no extension: the dot starts the name and
    // nothing stands before it.
    QTest::newRow("leading dot only") << ".bin" << qint64{4096} << false << kExtensionReason;
    // This file breaks both rules, since 10 bytes are too few as well. Expecting the extension's
    // reason fixes the order of the checks.
    QTest::newRow("extension before size") << "hub.txt" << qint64{10} << false << kExtensionReason;
    // The name passes the extension check, so this row reaches the reading of the size and gets
    // the system's own error text.
    QTest::newRow("no such file") << "gone.bin" << qint64{-1} << false
                                  << "Cannot read the size of the file: No such file or directory";
  }

  void fileCheck() {
    QFETCH(QString, name);
    QFETCH(qint64, size);
    QFETCH(bool, valid);
    QFETCH(QString, reason);
    const QTemporaryDir dir;
    // For a negative size only the path is formed and no file is written.
    const QString path = size < 0 ? dir.filePath(name) : writeImage(dir, name, size);
    const auto check = nuv::isValidFirmware(path.toStdString());
    QCOMPARE(check.valid, valid);
    QCOMPARE(QString::fromStdString(check.reason), reason);
  }

  // The rule needs the text before the change as well as after it, because the same result can be
  // right or wrong depending on how it came about. "0" is refused when typed into an empty entry
  // but accepted when it is what a deletion leaves of "10"; otherwise the user could not delete
  // the 1.
  void addressRule_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("first digit") << ""
                                 << "2" << true;
    QTest::newRow("second digit") << "2"
                                  << "25" << true;
    QTest::newRow("over 254") << "25"
                              << "255" << false;
    QTest::newRow("254") << "25"
                         << "254" << true;
    QTest::newRow("zero alone") << ""
                                << "0" << false;
    // The value counts, not the spelling: "05" is 5 and within 1 to 254.
    QTest::newRow("leading zero") << "5"
                                  << "05" << true;
    QTest::newRow("letter") << "1"
                            << "1a" << false;
    QTest::newRow("sign") << ""
                          << "+5" << false;
    QTest::newRow("pasted number") << ""
                                   << "123" << true;
    QTest::newRow("pasted over 254") << ""
                                     << "300" << false;
    QTest::newRow("replacement") << "12"
                                 << "7" << true;
    QTest::newRow("deletion") << "25"
                              << "2" << true;
    QTest::newRow("deletion leaving 0") << "10"
                                        << "0" << true;
    QTest::newRow("deleting everything") << "254"
                                         << "" << true;
  }

  void addressRule() {
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(bool, accepted);
    QCOMPARE(nuv::console::validate_float(before, after), accepted);
  }

  // Each key is judged against the text shown at that moment, and a refused key changes nothing.
  // Typing "255" gives "2", then "25", and the last 5 is dropped because 255 is over 254. In "1x2"
  // the x is dropped and the 2 still follows the 1.
  void addressTyping_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("backspaces");
    QTest::addColumn<QString>("shown");
    QTest::newRow("2, 5, 5") << "255" << 0 << "25";
    QTest::newRow("0 into an empty entry") << "0" << 0 << "";
    QTest::newRow("a letter") << "x" << 0 << "";
    QTest::newRow("letter between digits") << "1x2" << 0 << "12";
    QTest::newRow("254") << "254" << 0 << "254";
    QTest::newRow("deleting every character") << "254" << 3 << "";
  }

  void addressTyping() {
    QFETCH(QString, typed);
    QFETCH(int, backspaces);
    QFETCH(QString, shown);
    // The panel is used alone, without a window or hubs: the rule belongs to the entry, and this
    // test never presses its button.
    DeviceInfoPanel panel(0, [] {});
    QLineEdit& entry = addressEntry(panel);
    QTest::keyClicks(&entry, typed);
    for (int k = 0; k < backspaces; ++k) QTest::keyClick(&entry, Qt::Key_Backspace);
    QCOMPARE(entry.text(), shown);
  }

  void consoleInsertionsFollowTheSameRule() {
    DeviceInfoPanel panel(0, [] {});
    // A valid address goes in first, so that the empty entry after 255 means something: a refused
    // address must also remove the old one, or "13" would go on looking like the hub's address.
    panel.showAddress(13);
    QCOMPARE(panel.entryText(), QString("13"));
    panel.showAddress(255);  // typed, 255 would be refused too
    QCOMPARE(panel.entryText(), QString());
  }

  void startsWithTheWarningAndTheInterfaceVersion() {
    FirmwareConsole console;
    QCOMPARE(console.statusText(), kWarning);
    QCOMPARE(console.versionText(), QString("Interface Version: 1.2.0"));
    QCOMPARE(console.button("Choose_button").text(), QString("Choose .bin file"));
    QCOMPARE(console.button("Flash_button").text(), QString("Flash"));
    // The address panels come only with CONNECT; before it the version text has the interface line
    // alone.
    QVERIFY(addressPanels(console).isEmpty());
  }

  void connectShowsEveryHubsAddressAndTheFirmwareVersion() {
    auto hubs = FirmwareConsole::defaultHubs();
    // Addresses other than the default 2 and 3 make sure that the entries show what these hubs
    // were given.
    hubs[0].address = 10;
    hubs[1].address = 13;
    FirmwareConsole console({}, hubs);
    for (int round = 0; round < 2; ++round) {  // a second CONNECT builds a fresh set
      QVERIFY(console.connectHubs());
      // The whole list is compared, so panels left over from the first round would show up as four
      // entries instead of two.
      QCOMPARE(addressEntries(console), QStringList({"10", "13"}));
      QStringList labels;
      for (auto* panel : addressPanels(console)) {
        labels << panel->findChild<QLabel*>("device_label")->text();
      }
      QCOMPARE(labels, QStringList({"Module: 0", "Module: 1"}));
    }
    // The hub's zero characters after the text are not shown.
    QCOMPARE(
        console.versionText(),
        QString("Interface Version: 1.2.0\nFirmware Version: NUV Corvane Hub 1.0.0 (simulated)"));
  }

  void setAddressMovesTheHubAndRefreshesEveryEntry() {
    FirmwareConsole console;
    QVERIFY(console.connectHubs());
    // The reference is used again after the entries were refreshed. A change of address must
    // therefore keep the panels and alter only their texts; replacing them, as a new CONNECT does,
    // would leave `first` dangling.
    DeviceInfoPanel& first = *addressPanels(console)[0];
    typeOver(addressEntry(first), "10");
    clickSetAddress(first);
    // The chain is asked before the entries: typing has already made the first entry read "10", so
    // the entries alone would not prove that the hub moved.
    QTRY_COMPARE(console.chain->hubAddresses(), (std::vector<std::uint8_t>{10, 3}));
    QTRY_COMPARE(addressEntries(console), QStringList({"10", "3"}));

    // The hub object follows: the next change goes to the hub at 10.
    typeOver(addressEntry(first), "12");
    clickSetAddress(first);
    QTRY_COMPARE(console.chain->hubAddresses(), (std::vector<std::uint8_t>{12, 3}));
    QTRY_COMPARE(addressEntries(console), QStringList({"12", "3"}));
    // The second change must have gone to address 10, where the first one put the hub. Sent to the
    // old address 2, it would not be counted here.
    QCOMPARE(sentTo(console, "SetNewModuleAddress", 10), 1L);
  }

  void setAddressIgnoresEmptyAndZeroEntries() {
    FirmwareConsole console;
    QVERIFY(console.connectHubs());
    DeviceInfoPanel& first = *addressPanels(console)[0];
    DeviceInfoPanel& second = *addressPanels(console)[1];
    QLineEdit& entry = addressEntry(first);
    entry.clear();
    clickSetAddress(first);
    // A "0" typed into the empty entry would be refused, so it is reached by deletion: "10", then
    // Home and Delete, which takes the 1 away and leaves "0". The button must ignore that value
    // even though the entry can hold it.
    QTest::keyClicks(&entry, "10");
    QTest::keyClick(&entry, Qt::Key_Home);
    QTest::keyClick(&entry, Qt::Key_Delete);
    QCOMPARE(entry.text(), QString("0"));
    clickSetAddress(first);

    // Hub work runs in order: once this change is done, the ones above would have been.
    typeOver(addressEntry(second), "7");
    clickSetAddress(second);
    QTRY_COMPARE(console.chain->hubAddresses(), (std::vector<std::uint8_t>{2, 7}));
    QTRY_COMPARE(addressEntries(console), QStringList({"2", "7"}));
    const auto received = console.received();
    // Three clicks, one message: the count covers the whole test, so neither the empty entry nor
    // the "0" sent anything to a hub.
    QCOMPARE(std::count(received.begin(), received.end(), "SetNewModuleAddress"), 1L);
  }

  // The file chosen is shown beside "Flash": its name, size and CRC-32.
  void theChosenFileIsShownWithItsSizeAndCrc() {
    FirmwareConsole console;
    // useBridge() makes a new Firmware tab, so it has to come before a file is chosen and before
    // widgets of the tab are looked up.
    console.useBridge(std::make_shared<RecordingFtdi>());
    const QTemporaryDir dir;
    const QString path = writeImage(dir, "hub.bin", 20000);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const auto crc = nuv::boot::crc32(std::span(
        reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())));
    console.choose(path);
    auto* shown = console.find<QLabel>("Firmware_file");
    QVERIFY(shown != nullptr);
    // The checksum is shown with eight upper-case hex digits, padded with zeros on the left: a
    // value of 0x1a2b would read "0000 1A2B" without the space.
    QCOMPARE(shown->text(), QString("hub.bin: 20000 bytes, CRC-32 %1")
                                .arg(QString::number(crc, 16).rightJustified(8, '0').toUpper()));
    QCOMPARE(shown->toolTip(), path);
    console.closeMessageBoxes();
    // A refused file is still shown with its size and checksum, only marked as not valid. The same
    // label is updated, so the pointer found above stays good.
    console.choose(writeImage(dir, "short.bin", 999));
    console.closeMessageBoxes();
    QVERIFY2(shown->text().startsWith("short.bin: 999 bytes, CRC-32 ") &&
                 shown->text().endsWith("(not a valid firmware file)"),
             qPrintable(shown->text()));
  }

  void flashWithoutAFileDoesNothing() {
    FirmwareConsole console;
    // The bridge lists a usable device, so a flash that went ahead by mistake would leave at least
    // "list" in its log.
    auto bridge = std::make_shared<RecordingFtdi>(std::vector<FtdiDevice>{ft230x("DQ1")});
    console.useBridge(bridge, bridge->pause());
    QVERIFY(console.connectHubs());
    console.button("Flash_button").click();
    QVERIFY(!console.stopped());
    // The running jobs belong to the live connection. A flash that had begun would have ended
    // them, as the tests of a stopped flash show with a count of 0.
    QVERIFY(console.app().jobCount() > 0);
    QVERIFY(bridge->calls().empty());
  }

  void invalidFileIsRefusedAtChoiceAndAtFlash() {
    FirmwareConsole console;
    auto bridge = std::make_shared<RecordingFtdi>(std::vector<FtdiDevice>{ft230x("DQ1")});
    console.useBridge(bridge, bridge->pause());
    QVERIFY(console.connectHubs());
    const QTemporaryDir dir;
    const QString path = writeImage(dir, "small.bin", 500);

    // The capture starts only here, so the exact comparison below sees what choosing the file
    // prints and nothing of the connecting before it.
    const CapturedOutput output;
    console.choose(path);
    const QString choiceText =
        "Attempted to open invalid firmware file: " + path + "\r\n" + kSizeReason;
    QCOMPARE(console.messageBoxes(), QStringList("Invalid Firmware: " + choiceText));
    QCOMPARE(QString::fromStdString(output.text()), choiceText + "\n");
    // The first box is closed so that the next list holds only what Flash itself opens.
    console.closeMessageBoxes();

    console.button("Flash_button").click();  // the remembered path is checked again
    QCOMPARE(console.messageBoxes(),
             QStringList("Invalid Firmware: Attempted to use an invalid firmware file: " + path +
                         "\r\n" + kSizeReason + "\r\n\r\nNo action will be done"));
    QVERIFY(!console.stopped());
    QVERIFY(console.app().jobCount() > 0);
    QVERIFY(bridge->calls().empty());
  }

  void flashStopsWithoutAnFt230x_data() {
    QTest::addColumn<std::shared_ptr<FtdiAccess>>("bridge");
    QTest::addColumn<QStringList>("printed");
    const std::string noPermission = nuv::noPermissionText("FTDI device /dev/bus/usb/001/007");
    // The rows convert to shared_ptr<FtdiAccess> explicitly because a table value must have
    // exactly its column's type; a shared_ptr<RecordingFtdi> would be rejected by Qt Test.
    QTest::newRow("no FTDI device")
        << std::shared_ptr<FtdiAccess>(std::make_shared<RecordingFtdi>())
        << QStringList{"no FTDI devices found"};
    // One part that is not an FT230X accounts for two "looking for the FT230X" lines.
    QTest::newRow("other FTDI parts")
        << std::shared_ptr<FtdiAccess>(std::make_shared<RecordingFtdi>(
               std::vector<FtdiDevice>{{"A10K3", "FT232R USB UART", {}}}))
        << QStringList{"looking for the FT230X", "looking for the FT230X",
                       "did not find FT230X but found other FTDI parts"};
    // A device that may not be opened is listed without serial number and name, only with its
    // error text. The text is printed, and the device then does not count: the search ends as if
    // nothing was plugged in.
    QTest::newRow("device without permission")
        << std::shared_ptr<FtdiAccess>(
               std::make_shared<RecordingFtdi>(std::vector<FtdiDevice>{{{}, {}, noPermission}}))
        << QStringList{QString::fromStdString(noPermission), "no FTDI devices found"};
    // Making the LibFtdi succeeds even without its library. The error comes up when the flash
    // first uses it.
    QTest::newRow("no FTDI library")
        << std::shared_ptr<FtdiAccess>(std::make_shared<LibFtdi>(kMissingLibrary))
        << QStringList{"FTDI access failed: " + QString(kMissingLibrary) +
                       ": cannot open shared object file: No such file or directory"};
  }

  void flashStopsWithoutAnFt230x() {
    QFETCH(std::shared_ptr<FtdiAccess>, bridge);
    QFETCH(QStringList, printed);
    const StandInFlasher flasher;
    FirmwareConsole console({flasher.directory()});
    console.useBridge(bridge);
    QVERIFY(console.connectHubs());
    const QTemporaryDir dir;
    console.choose(writeImage(dir, "hub.bin", 4096));

    const CapturedOutput output;
    QVERIFY(console.flash());
    // The hubs are stopped even though nothing was flashed, because the search for the bridge
    // begins after the stop. This is why the window's text asks for a new CONNECT.
    QVERIFY(console.stopped());
    QCOMPARE(console.app().jobCount(), std::size_t{0});
    QCOMPARE(qLines(output.lines()), printed);
    QVERIFY(!flasher.ran());
    // Why, in the window too.
    QStringList why = printed;
    // The search lines are printed but not repeated in the window, which gets only the reasons.
    // For the FT232R row one line is left; for the row without permission both remain, joined by a
    // line break.
    why.removeAll("looking for the FT230X");
    QCOMPARE(console.statusText(),
             kWarning + "\n\nFlash stopped, the flasher was not run:\n" + why.join('\n') +
                 "\nThe hubs are stopped: press CONNECT to use them again.\n");
  }

  void bootLoaderEntryDrivesTheLastFt230xListed() {
    const StandInFlasher flasher;
    FirmwareConsole console({flasher.directory()});
    // The other part sits between two FT230X, so the choice of DB2 shows that the last match wins
    // and that a part of another type does not end the search.
    auto bridge = std::make_shared<RecordingFtdi>(
        std::vector<FtdiDevice>{ft230x("DA1"), {"A10K3", "FT232R USB UART", {}}, ft230x("DB2")});
    console.useBridge(bridge, bridge->pause());
    QVERIFY(console.connectHubs());
    const QTemporaryDir dir;
    console.choose(writeImage(dir, "hub.bin", 4096));

    const CapturedOutput output;
    QVERIFY(console.flash());
    // The mask 3 makes the two lowest CBUS pins outputs. In binary the values go 11, 00, 01, 11:
    // both pins high, both low, the first one high again, and only 100 ms later the second. The
    // order and the waits between the writes are the point of this test, and the device is closed
    // last so that the port is free for the flasher.
    QCOMPARE(bridge->calls(), (std::vector<std::string>{
                                  "list", "open DB2 115200", "bit-bang mask 3 value 3", "write 0",
                                  "pause 100", "write 1", "pause 100", "write 3", "close"}));
    // Of the four "looking for" lines, DA1 and DB2 account for one each, followed by their names,
    // and the FT232R in between for two. The line about the program mode comes once, after the
    // search.
    QCOMPARE(qLines(output.lines()),
             (QStringList{"looking for the FT230X", "element: FT230X Basic UART", "serial: DA1",
                          "looking for the FT230X", "looking for the FT230X",
                          "looking for the FT230X", "element: FT230X Basic UART", "serial: DB2",
                          "board is in program mode, LED should not be flashing",
                          "Linux detected, using no extension for rododo executable"}));
    QVERIFY(flasher.ran());
  }

  void flasherGetsOneArgumentPerItem() {
    const StandInFlasher flasher;
    FirmwareConsole console({flasher.directory()});
    auto bridge = std::make_shared<RecordingFtdi>(std::vector<FtdiDevice>{ft230x("DQ1")});
    console.useBridge(bridge, bridge->pause());
    QVERIFY(console.connectHubs());
    const QTemporaryDir dir;
    // Spaces, both kinds of quotes and a semicolon would split or cut a command line that went
    // through a shell. The name must arrive as one argument, and it also passes the file check
    // because it ends in ".bin".
    const QString path = writeImage(dir, "hub image's \"v2\"; rm.bin", 4096);
    console.choose(path);
    QVERIFY(console.messageBoxes().isEmpty());

    QVERIFY(console.flash());
    const QString port = QString::fromStdString(console.chain->ptyPath());
    // CONNECT has to be off while the flasher owns the port and on again afterwards, so both
    // moments are checked.
    QVERIFY(console.connectOffDuringFlash());
    QVERIFY(console.find<QPushButton>("Connect_button")->isEnabled());
    QCOMPARE(flasher.arguments(), (QStringList{path, "-c", port, "-b", "230400", "-s", "252"}));
    // The flasher's texts, then what became of the hub's address and settings.
    const QString text = console.statusText();
    QVERIFY2(text.startsWith(kWarning + "\n\nProgramming HUB: " + port + " with file " + path +
                             "\n\nrododo " + path + " -c " + port + " -b 230400 -s 252" +
                             "\n\nDO NOT REMOVE POWER WHILE PROGRAMMING...\n\n" +
                             kProgrammingComplete + "\n\nSettings of hub 2 saved to "),
             qPrintable(text));
    QVERIFY2(text.endsWith("restored and read back.\n"), qPrintable(text));
    QVERIFY(console.stopped());
    QCOMPARE(console.app().jobCount(), std::size_t{0});
  }

  void flasherFailureIsReported() {
    const StandInFlasher flasher(6);
    FirmwareConsole console({flasher.directory()});
    auto bridge = std::make_shared<RecordingFtdi>(std::vector<FtdiDevice>{ft230x("DQ1")});
    console.useBridge(bridge, bridge->pause());
    QVERIFY(console.connectHubs());
    const QTemporaryDir dir;
    console.choose(writeImage(dir, "hub.bin", 4096));

    const CapturedOutput output;
    QVERIFY(console.flash());
    const QString failure =
        "Programming FAILED: rododo exited with status 6.\nThe hub is still in its boot loader: "
        "check the cable and the file, then press Flash again.";
    // Where the hub's settings were saved comes after the failure: the hub did not get them.
    QVERIFY2(console.statusText().contains("PROGRAMMING...\n\n" + failure +
                                           "\n\nSettings of hub 2 saved to "),
             qPrintable(console.statusText()));
    // The path of the saved file is the last thing shown: after a failure no attempt to restore
    // the settings is reported.
    QVERIFY(console.statusText().endsWith(".json\n"));
    QVERIFY(!console.statusText().contains(kProgrammingComplete));
    QVERIFY(QString::fromStdString(output.text()).endsWith(failure + "\n"));
  }

  void flashBeforeAnyConnectUsesThePortGivenWithPort() {
    const StandInFlasher flasher;
    FirmwareConsole console({flasher.directory()});  // --port <the simulated chain's pty>
    auto bridge = std::make_shared<RecordingFtdi>(std::vector<FtdiDevice>{ft230x("DQ1")});
    console.useBridge(bridge, bridge->pause());
    const QTemporaryDir dir;
    const QString path = writeImage(dir, "hub.bin", 4096);
    console.choose(path);

    const CapturedOutput output;
    // There was no CONNECT, so no hub's port is known from a connection; the port has to come from
    // the start-up option and must reach the flasher without any box.
    QVERIFY(console.flash());
    QVERIFY(console.messageBoxes().isEmpty());
    QCOMPARE(flasher.arguments(),
             (QStringList{path, "-c", QString::fromStdString(console.chain->ptyPath()), "-b",
                          "230400", "-s", "252"}));
  }

  void flashFindsTheBridgePortAgainWhenItReturnsLateUnderANewName() {
    const StandInFlasher flasher;
    // After the boot-loader entry the bridge's device goes away and comes back as
    // /dev/ttyUSB7 on the fourth look.
    auto looks = std::make_shared<int>(0);
    FirmwareConsole console({flasher.directory()}, FirmwareConsole::defaultHubs(), [looks] {
      // The first three looks find nothing; the fourth finds two ports. DQ1 is the second of them,
      // so taking the first port, or keeping the one from the start, gives the wrong name. The
      // counter is shared through a pointer because the console keeps its own copy of this
      // callable.
      return ++*looks < 4
                 ? std::vector<nuv::comPort>{}
                 : std::vector<nuv::comPort>{{"A0001", "/dev/ttyUSB3"}, {"DQ1", "/dev/ttyUSB7"}};
    });
    // The port picker's look at start-up is not one of the flash's.
    QTRY_COMPARE(*looks, 1);
    *looks = 0;
    auto bridge = std::make_shared<RecordingFtdi>(std::vector<FtdiDevice>{ft230x("DQ1")});
    console.useBridge(bridge, bridge->pause());
    const QTemporaryDir dir;
    console.choose(writeImage(dir, "hub.bin", 4096));

    const CapturedOutput output;
    QVERIFY(console.flash());
    // Argument 0 is the image's path, so the two from index 1 on are the port option and its
    // value.
    QCOMPARE(flasher.arguments().mid(1, 2), (QStringList{"-c", "/dev/ttyUSB7"}));
    QCOMPARE(*looks, 4);
    // Three waits of 100 ms between the looks follow the CBUS sequence and its close.
    const auto calls = bridge->calls();
    // Each look that found nothing is followed by one wait, and the successful fourth by none:
    // four looks, three waits.
    QCOMPARE(std::vector(calls.end() - 4, calls.end()),
             (std::vector<std::string>{"close", "pause 100", "pause 100", "pause 100"}));
  }

  void flasherThatCannotStartIsReported() {
    const QTemporaryDir nowhere;
    // The guard reads PATH before the next line changes it and puts it back on every way out,
    // including the early return of a failed QVERIFY. The environment belongs to the whole
    // process, and the later tests need the real PATH.
    const auto restorePath = qScopeGuard([path = qgetenv("PATH")] { qputenv("PATH", path); });
    // The flasher is searched for in the given directory and then on the PATH, so both must lead
    // to the empty directory. Otherwise a rododo installed on the machine would be started.
    qputenv("PATH", nowhere.path().toUtf8());
    FirmwareConsole console({nowhere.path()});
    auto bridge = std::make_shared<RecordingFtdi>(std::vector<FtdiDevice>{ft230x("DQ1")});
    console.useBridge(bridge, bridge->pause());
    QVERIFY(console.connectHubs());
    const QTemporaryDir dir;
    console.choose(writeImage(dir, "hub.bin", 4096));

    const CapturedOutput output;
    QVERIFY(console.flash());
    const QString text = console.statusText();
    // The comparison stops at the bracket, since the reason inside it comes from the system.
    QVERIFY2(text.contains("PROGRAMMING...\n\nProgramming FAILED: rododo could not be started ("),
             qPrintable(text));
    QVERIFY(!text.contains(kProgrammingComplete));
    QVERIFY(QString::fromStdString(output.text()).contains("rododo could not be started"));
  }

  void flashWithoutAnyHubPortShowsBothBoxes() {
    const StandInFlasher flasher;
    // No --port, and no serial port at all.
    FirmwareConsole console({flasher.directory()}, FirmwareConsole::defaultHubs(),
                            [] { return std::vector<nuv::comPort>{}; });
    auto bridge = std::make_shared<RecordingFtdi>(std::vector<FtdiDevice>{ft230x("DQ1")});
    console.useBridge(bridge, bridge->pause());
    const QTemporaryDir dir;
    console.choose(writeImage(dir, "hub.bin", 4096));  // never connected

    const CapturedOutput output;
    QVERIFY(console.flash());
    const QString noPorts = "No available com ports, verify connection and try again.";
    const QString noArgument =
        "Com port failure, detected Com as: \r\nCheck connection and try again";
    // Two boxes in this order: first that no port exists, then that the flasher's port argument is
    // empty, which is why nothing follows "detected Com as: ".
    QCOMPARE(console.messageBoxes(),
             (QStringList{"Invalid Firmware: " + noPorts, "Invalid Firmware: " + noArgument}));
    // The boot-loader entry is printed in full before the port is missed: the search for the port
    // comes after the CBUS steps, not before them.
    QCOMPARE(QString::fromStdString(output.text()),
             (bootLoaderEntryLines("DQ1")
              << "The serial port of the FT230X DQ1 did not come back" << noPorts << noArgument)
                     .join('\n') +
                 '\n');
    QVERIFY(!flasher.ran());
    QCOMPARE(console.statusText(), kWarning);
  }

  void flashProgramsTheSimulatedHub() {
    FirmwareConsole console({RODODO_DIR});
    console.useBridge(nuv::console::simulatedBridge(*console.chain));
    QVERIFY(console.connectHubs());
    const QTemporaryDir dir;
    console.choose(writeImage(dir, "hub.bin", 20000, "NUV Corvane Hub 2.0.0 (flashed)"));

    QVERIFY(console.flash());
    QVERIFY2(console.statusText().contains(kProgrammingComplete), qPrintable(console.statusText()));
    // QString::arg fills every "%1" with the same value, so the text demands that as many settings
    // came back as there are keys.
    QVERIFY2(console.statusText().endsWith(QString("hub 2 answers at its address again.\n"
                                                   "Settings of hub 2: %1 of %1 restored and "
                                                   "read back.\n")
                                               .arg(nuv::settingKeys().size())),
             qPrintable(console.statusText()));
    QVERIFY(console.stopped());
    // The progress bar followed rododo's progress to the whole image.
    auto* progress = console.find<QProgressBar>("Flash_progress");
    QVERIFY(progress != nullptr && progress->isVisible());
    // The bar counts bytes of the image, hence 20000 for both its end and its final value.
    QCOMPARE(progress->maximum(), 20000);
    QCOMPARE(progress->value(), 20000);

    // The flash left the hubs stopped, so the new version can be read only through another
    // CONNECT. It is the text writeImage() put behind the marker.
    QVERIFY(console.connectHubs());
    QCOMPARE(
        console.versionText(),
        QString("Interface Version: 1.2.0\nFirmware Version: NUV Corvane Hub 2.0.0 (flashed)"));
  }

  // Flash keeps the settings of the hub on USB: read before, written back after the new image
  // runs (which starts with every setting at its power-up value), each read back. A hub that
  // acknowledges a setting but keeps another value is named with that setting, never shown
  // as restored; without the settings kept, the address is still checked.
  void flashKeepsTheHubsSettings_data() {
    QTest::addColumn<bool>("keep");
    QTest::addColumn<bool>("hubKeepsOldValues");
    QTest::addColumn<QString>("ending");
    QTest::addColumn<int>("alertAfter");
    const auto all = static_cast<int>(nuv::settingKeys().size());
    QTest::newRow("kept")
        << true << false
        << QString("Settings of hub 2: %1 of %1 restored and read back.\n").arg(all) << 1500;
    // Only one setting is missing from the count: the test changes just the current alert, and the
    // new image starts all the others at the power-up values they had before, so they read back as
    // expected. The alert stays at 0 instead of 1500.
    QTest::newRow("not taken")
        << true << true
        << QString("Settings of hub 2: %1 of %2 restored and read back.\n").arg(all - 1).arg(all)
        << 0;
    QTest::newRow("not kept") << false << false << "hub 2 answers at its address again.\n" << 0;
  }
  void flashKeepsTheHubsSettings() {
    QFETCH(bool, keep);
    QFETCH(bool, hubKeepsOldValues);
    QFETCH(QString, ending);
    QFETCH(int, alertAfter);
    FirmwareConsole console({RODODO_DIR}, {nuv::sim::HubConfig{}});
    console.useBridge(nuv::console::simulatedBridge(*console.chain));
    QVERIFY(console.connectHubs());
    const nuv::SettingWires chosen{{"motor1.current_alert", 1500}};
    // The session is used on the hub thread, where the console does its own hub work, so the
    // preparation cannot run between the messages of another job.
    QVERIFY(onHubThread(console, [&](nuv::console::HubSession& session) {
      return nuv::allTaken(nuv::applySettings(*session.commMod, 2, chosen));
    }));
    // This must follow the change to 1500: a hub that already kept its old values would not take
    // the preparation either, and nothing would be left to restore.
    console.chain->setKeepsSettings(2, hubKeepsOldValues);
    console.find<QCheckBox>("Flash_keep_settings")->setChecked(keep);
    const QTemporaryDir dir;
    console.choose(writeImage(dir, "hub.bin", 20000, "NUV Corvane Hub 2.0.0 (flashed)"));

    QVERIFY(console.flash());
    const QString text = console.statusText();
    QVERIFY2(text.contains(kProgrammingComplete), qPrintable(text));
    QVERIFY2(text.endsWith(ending), qPrintable(text));
    // The line naming the setting must appear exactly when the hub refuses the value, so the row
    // without kept settings also checks that it is absent.
    QCOMPARE(text.contains("NOT RESTORED: hub 2 motor1.current_alert = 1500: not taken"),
             hubKeepsOldValues);
    QCOMPARE(text.contains("Settings of hub 2 saved to "), keep);
    QVERIFY(console.stopped());
    QVERIFY(console.button("Connect_button").isEnabled());

    // The value is read from the hub over a new connection, independently of what the window
    // claims to have restored.
    QVERIFY(console.connectHubs());
    std::optional<std::int64_t> alert;
    QVERIFY(onHubThread(console, [&](nuv::console::HubSession& session) {
      const auto readings = nuv::readSettings(*session.commMod, 2);
      const auto values = nuv::knownValues(readings);
      alert = values.at("motor1.current_alert");
      return true;
    }));
    QCOMPARE(alert, std::optional<std::int64_t>(alertAfter));
  }

  // Flash with a hub whose settings cannot be read does not flash: they could not be put
  // back. The window says so and is back in a state of its table.
  void flashStopsWhenTheSettingsCannotBeRead() {
    const StandInFlasher flasher;
    FirmwareConsole console({flasher.directory()}, {nuv::sim::HubConfig{}});
    console.useBridge(nuv::console::simulatedBridge(*console.chain));
    QVERIFY(console.connectHubs());
    // The hub falls silent only after CONNECT, which needs its answers. The next to miss them is
    // the reading of the settings.
    console.chain->setSilent(2, true);
    const QTemporaryDir dir;
    console.choose(writeImage(dir, "hub.bin", 20000));

    QVERIFY(console.flash());
    QVERIFY(!flasher.ran());
    // The settings are read before the CBUS steps, so a failure there leaves the hub in its normal
    // program and a CONNECT is enough to go on.
    QVERIFY(!console.chain->inBootLoader());
    const QString text = console.statusText();
    QVERIFY2(text.contains("The settings of hub 2 could not all be read"), qPrintable(text));
    QVERIFY2(text.endsWith("The hubs are stopped: press CONNECT to use them again.\n"),
             qPrintable(text));
    QVERIFY(console.stopped());
    QVERIFY(console.button("Connect_button").isEnabled());
    QVERIFY(console.button("Flash_button").isEnabled());
  }

  // A hub reached over the network cannot be put into its boot loader (the CBUS pins are the
  // bridge's, beside the hub): Flash refuses before anything is stopped or sent, and the hubs
  // stay connected.
  void flashOverANetworkPortIsRefusedBeforeAnythingStops() {
    const StandInFlasher flasher;
    FirmwareConsole console({flasher.directory()});
    auto bridge = std::make_shared<RecordingFtdi>(std::vector<FtdiDevice>{ft230x("DQ1")});
    console.useBridge(bridge, bridge->pause());
    QVERIFY(console.connectHubs());
    // The label must read "Connected" before Flash is pressed, because the test later expects it
    // unchanged.
    QTRY_COMPARE_WITH_TIMEOUT(console.find<QLabel>("Connected_Label")->text(), QString("Connected"),
                              10000);
    // As "Remote hub…" chooses it: the next CONNECT would use it.
    console.app().showChosenPort("rfc2217://127.0.0.1:2000");
    const QTemporaryDir dir;
    console.choose(writeImage(dir, "hub.bin", 4096));
    // From here on the log holds only what is sent during and after the refused flash, not the
    // messages of connecting.
    console.chain->clearWireLog();

    // True means only that Flash is enabled again, not that anything was programmed; a refusal
    // ends the flash as well.
    QVERIFY(console.flash());
    QVERIFY(!flasher.ran());
    QVERIFY(bridge->calls().empty());
    QVERIFY(!console.connectOffDuringFlash());
    QCOMPARE(console.find<QLabel>("Connected_Label")->text(), QString("Connected"));
    QVERIFY(console.button("Quit_button").isEnabled());
    // A live connection goes on sending KeepAlive and GetModuleStatus by itself, so these two may
    // appear. Any other message would mean that Flash had stopped or changed something on the
    // hubs.
    for (const auto& record : console.chain->wireLog()) {
      QVERIFY2(record.name == "KeepAlive" || record.name == "GetModuleStatus", record.name.c_str());
    }
    QVERIFY2(console.statusText().contains("Flash refused: Flashing needs the hub's own USB port"),
             qPrintable(console.statusText()));
    QCOMPARE(console.messageBoxes().size(), 1);
    QVERIFY(console.messageBoxes().front().startsWith("Invalid Firmware: Flashing needs"));
  }

  void refusedFlashShowsTheFailure() {
    FirmwareConsole console({RODODO_DIR});
    console.useBridge(refusingBridge(*console.chain));
    QVERIFY(console.connectHubs());
    const QTemporaryDir dir;
    console.choose(writeImage(dir, "hub.bin", 20000, "NUV Corvane Hub 2.0.0 (flashed)"));

    QVERIFY(console.flash());
    // rododo's own reason, not only its exit status.
    QVERIFY2(console.statusText().contains(
                 "Programming FAILED: rododo exited with status 1.\nrododo: error: the boot "
                 "loader refused the data request: the flash memory could not be written (at "
                 "offset 0)\nThe hub is still in its boot loader: check the cable and the file, "
                 "then press Flash again."),
             qPrintable(console.statusText()));
    // The chain must still be in its boot loader, as the message says; pressing Flash again relies
    // on it.
    QVERIFY(console.chain->inBootLoader());
  }

  // A CONNECT that meets the hub port answered by a boot loader says so; a silent hub is
  // still a cable or power problem. Either way the window is back in its Started state.
  void connectNamesAHubLeftInItsBootLoader_data() {
    QTest::addColumn<bool>("inBootLoader");
    QTest::addColumn<QString>("message");
    QTest::newRow("boot loader") << true
                                 << "the hub is in its boot loader: flash it or power-cycle it";
    QTest::newRow("silent hub") << false
                                << "No hub answered. Check the cable and the hub's power, then "
                                   "press CONNECT again.";
  }
  void connectNamesAHubLeftInItsBootLoader() {
    QFETCH(bool, inBootLoader);
    QFETCH(QString, message);
    FirmwareConsole console({}, {nuv::sim::HubConfig{}});
    // Both rows leave the port without a normal answer, but only a boot loader replies at all, and
    // that difference decides the message.
    if (inBootLoader) {
      console.chain->enterBootLoader();
    } else {
      console.chain->setSilent(nuv::sim::HubConfig{}.address, true);
    }
    // The button is clicked directly because the outcome awaited here is the failure box, not a
    // connection.
    console.button("Connect_button").click();
    QTRY_VERIFY_WITH_TIMEOUT(console.find<QMessageBox>("Connect_failure") != nullptr, 30000);
    QCOMPARE(console.find<QMessageBox>("Connect_failure")->text(), message);
    QCOMPARE(console.find<QLabel>("Connected_Label")->text(), QString("Disconnected"));
    QVERIFY(console.button("Connect_button").isEnabled());
    // The boot loader is left as it was: only a Ping reached it, nothing was started.
    QCOMPARE(console.chain->inBootLoader(), inBootLoader);
    console.closeMessageBoxes();
  }

  void missingFtdiLibraryShowsTheDriverBox() {
    // The check returns the box it opened, or null if the library loaded. The library's name is
    // passed in so that the failure does not depend on the machine.
    auto* box = nuv::console::checkFtdiDriver(nullptr, kMissingLibrary);
    QVERIFY(box != nullptr);
    QVERIFY(box->isVisible());
    QCOMPARE(box->windowTitle(), QString("Drivers Not Detected"));
    const QString error =
        QString(kMissingLibrary) + ": cannot open shared object file: No such file or directory";
    QCOMPARE(box->text(),
             "\n\tPlease verify the correct drivers are installed. Windows 10 will automatically"
             "\n\tinstall the correct drivers when the Corvane Hub is plugged in. Windows 7 "
             "\n\trequires a manual install. Please see this link for the correct driver (FTDI "
             "D2xx):\n\t" +
                 nuv::console::driverInstallerLink() +
                 "\n\n\tNote that firmware update will be unavailable.\n\n\tMessage: \n\t" + error);
    box->close();

    // The constructor keeps the load error instead of throwing it, so the reason can be asked for
    // in advance; the first real use then throws FtdiError.
    LibFtdi missing(kMissingLibrary);
    QCOMPARE(QString::fromStdString(missing.loadError().value_or("")), error);
    QVERIFY_THROWS_EXCEPTION(FtdiError, missing.listDevices());
  }

  // Called without arguments, the check tries the library it uses by default, so this test needs
  // libftdi installed on the machine that runs it.
  void installedFtdiLibraryLoadsQuietly() { QCOMPARE(nuv::console::checkFtdiDriver(), nullptr); }
};

// The macro supplies main() with the QApplication that the widgets and the calls posted to qApp
// need. The moc output is included below it because the class with Q_OBJECT is defined in this
// source file and not in a header.
QTEST_MAIN(FirmwareTest)
#include "firmware_test.moc"
