/*
 * Leads a flash from choosing the file to checking the hub afterwards, and sets hub addresses.
 * Work on the hub is handed to app_ as jobs that receive the session; what they find comes back
 * through onGui, where the widgets are changed. A flash runs firmware_flash, flash, runFlasher
 * and, if the flasher programmed a hub whose data was kept, restoreAfterFlash. The Flash button is
 * off from flash until setFlashing(false), so each way out must reach that call. build makes one
 * address panel per hub, and devce_info holds them by module number.
 */
#include "console/firmware/FirmwareTab.h"

#include <QFile>
#include <QFileInfo>
#include <QLayout>
#include <QMessageBox>
#include <QProcess>
#include <QVBoxLayout>
#include <iostream>
#include <memory>
#include <span>
#include <sstream>

#include "bootloader/Crc32.h"
#include "console/core/HubJob.h"
#include "console/core/HubRounds.h"
#include "console/files/UserFiles.h"
#include "console/firmware/AddressEntry.h"
#include "console/firmware/FlasherProcess.h"
#include "console/tabs/TabHost.h"
#include "console/widgets/PanelWidgets.h"
#include "device/NUVModule.h"
#include "device/SettingsProfile.h"
#include "device/firmware/FirmwareCheck.h"
#include "link/ComPortName.h"
#include "link/SerialError.h"

namespace nuv::console {

namespace {

// "hub.bin: 20000 bytes, CRC-32 1A2B3C4D", what the boot loader will be sent.
QString chosenFileText(const QString& path, bool valid) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return QFileInfo(path).fileName() + ": cannot be read";
  const QByteArray bytes = file.readAll();
  const auto crc = boot::crc32(std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                         static_cast<std::size_t>(bytes.size())));
  // The CRC is padded to eight digits: 1a2b becomes 00001A2B.
  return QString("%1: %2 bytes, CRC-32 %3%4")
      .arg(QFileInfo(path).fileName())
      .arg(bytes.size())
      .arg(QString::number(crc, 16).rightJustified(8, '0').toUpper())
      .arg(valid ? QString() : QString(" (not a valid firmware file)"));
}

}  // namespace

FirmwareTab::FirmwareTab(TabHost& app, FlashTools tools) : app_(app), tools_(std::move(tools)) {
  buildFirmwareFrame(app_.tabFrame(TabHost::kFirmwareTab));
}

FirmwareTab::~FirmwareTab() {
  // A flasher still running is left alone, and its end no longer reports to a tab that
  // is going away.
  if (firmware) {
    // Deleting a QProcess kills its program, so each one is taken out of the frame before the
    // frame is deleted below.
    for (auto* flasher : firmware->findChildren<QProcess*>()) {
      flasher->disconnect();
      flasher->setParent(nullptr);
    }
  }
  delete firmware.data();
}

void FirmwareTab::buildFirmwareFrame(QWidget* frame) {
  firmware =
      new FirmwareFrame({[this] { firmware_bin_select(); }, [this] { firmware_flash(); }}, frame);
  firmware->appendText(
      "Firmware update to be performed to the Corvane Hub connected via USB only. \n\t\t\n"
      "Firmware update is to be performed with only NUV qualified .bin files located in the "
      "default installation directory\n\t\t\n\n"
      "WARNING: incorrect firmware can brick the device.\n\n"
      "Modified firmware files are not KLT legal.");
  // The host's frame may already have a layout, and a widget can have just one; a new one gets no
  // margins.
  QLayout* layout = frame->layout();
  if (layout == nullptr) {
    layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
  }
  layout->addWidget(firmware);
}

void FirmwareTab::build(QWidget* /*frame*/, const ConnectionInfo& hubs) {
  // The old panels go first: a new connection may bring fewer hubs, and the new panels take the
  // same grid cells. Clearing devce_info too keeps its index equal to the module number.
  firmware->clearDeviceInfo();
  devce_info.clear();
  for (int module = 0; module < hubs.moduleCount(); ++module) {
    // The module number is captured by value, so each button stays tied to its own hub.
    auto* panel = new DeviceInfoPanel(module, [this, module] { set_address_callback(module); });
    firmware->addDeviceInfo(module, *panel);
    panel->showAddress(hubs.addresses[static_cast<std::size_t>(module)]);
    devce_info.emplace_back(panel);
  }
  // The hub pads its version text with zero characters; they are not shown.
  const std::string& version = hubs.firmwareVersion;
  // "1.2.0" followed by zeros is cut to "1.2.0"; with no zero, find gives npos and substr keeps it
  // all.
  firmware->showFirmwareVersion(QString::fromStdString(version.substr(0, version.find('\0'))));
}

void FirmwareTab::showAnswering(const std::vector<bool>& answering) {
  // The qualified name is needed: the member of the same name would hide the free function.
  nuv::console::showAnswering(answering, [this](int module) {
    const auto index = static_cast<std::size_t>(module);
    return std::vector<QWidget*>{index < devce_info.size() ? devce_info[index].data() : nullptr};
  });
}

// Checks the typed address here, then has a job send it to the hub and try it. Three ends are
// possible: the hub did not acknowledge, it acknowledged but is silent at the new address, or it
// answers there and no box appears.
void FirmwareTab::set_address_callback(int moduleNumber) {
  const auto index = static_cast<std::size_t>(moduleNumber);
  if (index >= devce_info.size() || devce_info[index].isNull()) return;
  const auto address = requestedAddress(devce_info[index]->entryText());
  // Text that is no number from 0 to 255, such as an empty entry, is passed over without a
  // message.
  if (!address) return;
  if (const auto refusal = addressRefusal(*address, moduleNumber, app_.hubs().addresses)) {
    return reportAddress("Address_refused", *refusal);
  }
  app_.hubWork(
      [this, moduleNumber, address = static_cast<std::uint8_t>(*address)](HubSession& session) {
        // The module is looked up when the job runs, since it may no longer be listed by then.
        Module* hub = session.module(moduleNumber);
        if (hub == nullptr) return;
        // Read before the change, for the message that names the address the hub keeps.
        const std::uint8_t before = hub->getModuleAddress();
        const bool taken = hub->setAddress(address);
        // The hub acknowledged at its old address: it must answer at the new one too.
        const bool answers = taken && hub->sendKA().packet() != nullptr;
        const auto addresses = hubAddresses(session);
        // The results are copied into the action, since the job's locals may be gone when it runs.
        app_.onGui([this, moduleNumber, before, address, taken, answers, addresses] {
          // Runs whatever the outcome, so the entries show the session's addresses again and not
          // what was typed.
          showAddresses(addresses);
          if (!taken) {
            reportAddress("Address_failure",
                          QString("Module %1 did not acknowledge the new address %2: it keeps "
                                  "address %3. Check that the hub answers (the status line "
                                  "names hubs that do not), then try again.")
                              .arg(moduleNumber)
                              .arg(address)
                              .arg(before));
          } else if (!answers) {
            reportAddress("Address_failure",
                          QString("Module %1 acknowledged the new address %2 but does not answer "
                                  "there. Press CONNECT to find the hubs again.")
                              .arg(moduleNumber)
                              .arg(address));
          }
        });
      });
}

// Prints the text and opens a box without waiting for it; the object name tells a refusal from a
// failure.
void FirmwareTab::reportAddress(const char* name, const QString& text) {
  std::cout << text.toStdString() << std::endl;
  auto* box = new QMessageBox(QMessageBox::Warning, "Set Address", text, QMessageBox::Ok, firmware);
  box->setObjectName(name);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
}

void FirmwareTab::showAddresses(const std::vector<std::uint8_t>& addresses) {
  // The two lists may differ in length; the loop stops at the shorter.
  for (std::size_t module = 0; module < devce_info.size() && module < addresses.size(); ++module) {
    if (!devce_info[module].isNull()) devce_info[module]->showAddress(addresses[module]);
  }
  app_.addressesChanged(addresses);
}

void FirmwareTab::firmware_bin_select() {
  const QString path = tools_.chooseFile(firmware);
  // An empty path leaves the earlier choice in place, and so does an invalid file below: filename
  // changes only after the check.
  if (path.isEmpty()) return;
  const auto check = isValidFirmware(path.toStdString());
  if (!check.valid) {
    reportInvalidFirmware("Attempted to open invalid firmware file: " + path + "\r\n" +
                          QString::fromStdString(check.reason));
  }
  filename = path;
  firmware->showChosenFile(chosenFileText(path, check.valid), path);
}

void FirmwareTab::firmware_flash() {
  if (!filename || filename->isEmpty()) return;
  const QString path = *filename;
  // Checked again, because the file may have changed on disk since it was chosen.
  const auto check = isValidFirmware(path.toStdString());
  if (!check.valid) {
    showInvalidFirmware("Attempted to use an invalid firmware file: " + path + "\r\n" +
                        QString::fromStdString(check.reason) + "\r\n\r\nNo action will be done");
    return;
  }
  // Refused before anything stops: the port chosen is the one the flash would use.
  if (const auto refusal = flashPortRefusal(app_.chosenPort())) {
    const QString text = QString::fromStdString(*refusal);
    firmware->appendText("\n\nFlash refused: " + text + "\n");
    reportInvalidFirmware(text);
    return;
  }
  flash(path);
}

void FirmwareTab::flash(const QString& path) {
  setFlashing(true);
  // Read here, before the job is handed over, so unticking the box during the flash changes
  // nothing.
  const bool withSettings = firmware->keepSettings();
  // The E-STOP routine runs first on the hub I/O thread: the port is closed before the
  // bridge moves.
  app_.flashRequested(
      [this, path, withSettings](HubSession& session) {
        // `said` is printed as well as shown; the notes on the kept hub are the window's.
        std::ostringstream said;
        std::ostringstream notes;
        const auto kept = keepBeforeFlash(session, withSettings, notes);
        std::optional<FlashPort> port;
        // No kept hub means there is nothing to restore, and the flash goes on. A kept hub with
        // unread settings stops it: port stays empty and the boot loader is not entered.
        if (!kept || kept->unread.empty()) {
          port = enterBootLoaderMode(*tools_.bridge, *session.commMod, tools_.pause, said);
        }
        // The profile is written only once a flash port was found, so a stop before that leaves no
        // file.
        if (port && kept) saveKeptSettings(*kept, notes);
        std::cout << said.str() << std::flush;
        app_.onGui([this, path, port, kept, said = QString::fromStdString(said.str()),
                    notes = QString::fromStdString(notes.str())] {
          // The flasher is started only with a port; without one the rest explains the stop and
          // turns the button on again.
          if (port) return runFlasher(path, *port, kept, notes);
          // Why, in the window too: what was printed, the search's progress aside.
          QStringList why = said.split('\n', Qt::SkipEmptyParts);
          why.removeAll("looking for the FT230X");
          firmware->appendText("\n\nFlash stopped, the flasher was not run:\n" + notes +
                               why.join('\n') + (why.isEmpty() ? "" : "\n") +
                               "The hubs are stopped: press CONNECT to use them again.\n");
          setFlashing(false);
        });
      },
      [this](const std::string& why) {
        firmware->appendText("\n\nCould not put the hub into its boot loader: " +
                             QString::fromStdString(why) + "\n");
        setFlashing(false);
      });
}

// Reads what must survive the flash, with three kinds of answer. Nothing: no hub stands as the one
// on USB, and the flash runs without a check afterwards. A hub with an empty unread list: the
// flash may go on. A hub with unread entries: flash stops before the boot loader.
std::optional<KeptHub> FirmwareTab::keepBeforeFlash(HubSession& session, bool withSettings,
                                                    std::ostream& out) const {
  const Module* hub = usbAttachedHub(session.NUVModules);
  if (hub == nullptr) {
    // The flash programs the hub on USB: no other listed hub stands in for it.
    out << (session.NUVModules.empty() ? "No hub was connected before the flash"
                                       : "No connected hub answered as the one on USB")
        << ": its address and settings are not checked afterwards" << std::endl;
    return std::nullopt;
  }
  const std::uint8_t address = hub->getAddress();
  if (!withSettings) return KeptHub{address, std::nullopt, {}};
  NUVcomm& comm = *session.commMod;
  // The E-STOP routine closed the port, so it is opened again for the reading alone.
  comm.openActivePort();
  if (!comm.isOpen()) {
    out << "The settings of hub " << int{address}
        << " cannot be read: the hub port does not open again" << std::endl;
    return KeptHub{address, std::nullopt, {"every setting: the hub port does not open"}};
  }
  // The lambda bounds the time the port is open: the closer closes it when keepHub returns or
  // throws, before the boot loader step. It does not delete comm, which is borrowed from the
  // session.
  auto kept = [&comm, address] {
    const std::unique_ptr<NUVcomm, void (*)(NUVcomm*)> closer(
        &comm, [](NUVcomm* opened) { opened->closeActivePort(); });
    return keepHub(comm, address, true);
  }();
  if (kept.unread.empty()) return kept;
  out << "The settings of hub " << int{address}
      << " could not all be read, so they could not be restored after the flash. Untick "
         "\"Keep the hub's settings\" to flash without them. Not read:"
      << std::endl;
  for (const auto& unread : kept.unread) out << "  " << unread << std::endl;
  return kept;
}

void FirmwareTab::saveKeptSettings(const KeptHub& kept, std::ostream& out) const {
  if (!kept.settings) return;
  // For hub 2 the name begins "hub-2-settings-before-flash-" and ends with the date, the time and
  // ".json".
  const QString file =
      newUserFilePath(QString("hub-%1-settings-before-flash").arg(kept.address), "json");
  try {
    saveProfile(file.toStdString(), *kept.settings);
    out << "Settings of hub " << int{kept.address} << " saved to " << file.toStdString()
        << std::endl;
  } catch (const std::exception& error) {
    // They are still written back from memory; only the copy on disk is missing.
    out << "The settings of hub " << int{kept.address}
        << " are kept, but not saved: " << error.what() << std::endl;
  }
}

void FirmwareTab::runFlasher(const QString& path, const FlashPort& port,
                             const std::optional<KeptHub>& kept, const QString& notes) {
  // COM5 is passed as 5, as the flasher expects; a device path as it is.
  const QString argument = QString::fromStdString(flasherPortArgument(port.device));
  if (port.noHubPort) {
    reportInvalidFirmware("No available com ports, verify connection and try again.");
  }
  // Without an argument the flasher cannot be told a port, so the flash ends here and the button
  // comes back.
  if (argument.isEmpty()) {
    reportInvalidFirmware("Com port failure, detected Com as: " + argument +
                          "\r\nCheck connection and try again");
    setFlashing(false);
    return;
  }
  const QString name = flasherName(std::cout);
  QStringList arguments;
  for (const auto& item : flasherArguments(path.toStdString(), argument.toStdString())) {
    arguments << QString::fromStdString(item);
  }
  // A device path names itself; a bare number is a Windows COM port.
  const QString portText = argument.startsWith('/') ? argument : "COM" + argument;
  firmware->appendText("\n\nProgramming HUB: " + portText + " with file " + path + "\n\n" +
                       (QStringList{name} + arguments).join(' ') +
                       "\n\nDO NOT REMOVE POWER WHILE PROGRAMMING...\n\n");
  // Zero of zero shows the bar empty before the first report, and clears what an earlier flash
  // left.
  firmware->showProgress(0, 0);
  // The first callback gets the flasher's outcome, the second its progress.
  startFlasher(
      locateFlasher(name, tools_.flasherDirectories), arguments, *firmware,
      [this, kept, notes](const FlasherOutcome& outcome) {
        firmware->appendText(outcome.text);
        if (!outcome.programmed) std::cout << outcome.text.toStdString() << std::endl;
        // What was kept of the hub, after the flasher's own texts.
        if (!notes.isEmpty()) firmware->appendText("\n\n" + notes.trimmed());
        // Returns before setFlashing(false): the check still needs the hub, and restoreAfterFlash
        // ends the flash itself.
        if (outcome.programmed && kept) return restoreAfterFlash(*kept);
        if (!notes.isEmpty()) firmware->appendText("\n");
        setFlashing(false);
      },
      [this](qint64 written, qint64 size) { firmware->showProgress(written, size); });
}

void FirmwareTab::restoreAfterFlash(const KeptHub& kept) {
  firmware->appendText(QString("\n\nChecking hub %1 after the flash%2...\n")
                           .arg(kept.address)
                           .arg(kept.settings ? " and writing its settings back" : ""));
  // The flash ends however the check ends: an E-STOP may drop it, the hub may fail it.
  app_.hubWork(reportingJob<std::vector<std::string>>(
      guiPost(),
      [this, kept](HubSession& session) {
        return restoreReport(kept, restoreHub(*session.commMod, kept, tools_.pause));
      },
      [this, address = kept.address](const JobEnd<std::vector<std::string>>& end) {
        QStringList lines;
        // No result means the check did not run to its end; end.failure then gives the reason.
        // Either way the code below turns the button on again.
        if (end.result) {
          for (const auto& line : *end.result) lines << QString::fromStdString(line);
        } else {
          lines << QString(
                       "NOT CHECKED: the check after the flash did not run to its end "
                       "(%1); whether hub %2 runs the new image, and its address and "
                       "settings, are unknown.")
                       .arg(QString::fromStdString(end.failure))
                       .arg(address);
        }
        firmware->appendText(lines.join('\n') + "\n");
        setFlashing(false);
      }));
}

GuiPost FirmwareTab::guiPost() {
  return [this](std::function<void()> action) { app_.onGui(std::move(action)); };
}

void FirmwareTab::setFlashing(bool flashing) {
  // The host hears only of the end here; the start reaches it through flashRequested.
  firmware->setFlashEnabled(!flashing);
  // CONNECT would open the hub's port while the flasher has it.
  if (!flashing) app_.flashFinished();
}

void FirmwareTab::reportInvalidFirmware(const QString& text) {
  showInvalidFirmware(text);
  std::cout << text.toStdString() << std::endl;
}

void FirmwareTab::showInvalidFirmware(const QString& text) {
  auto* box = new QMessageBox(QMessageBox::Information, "Invalid Firmware", text, QMessageBox::Ok,
                              firmware);
  // The box is not waited for: it deletes itself on closing, and the code after the call runs
  // while it is up.
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
}

}  // namespace nuv::console
