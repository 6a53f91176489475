#include "console/firmware/FirmwareTab.h"

#include <QFile>
#include <QFileInfo>
#include <QLayout>
#include <QMessageBox>
#include <QProcess>
#include <QVBoxLayout>
#include <iostream>
#include <span>
#include <sstream>

#include "bootloader/Crc32.h"
#include "console/core/HubRounds.h"
#include "console/firmware/AddressEntry.h"
#include "console/firmware/FirmwareCheck.h"
#include "console/firmware/FlasherProcess.h"
#include "console/tabs/TabHost.h"
#include "console/widgets/PanelWidgets.h"
#include "device/NUVModule.h"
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
  QLayout* layout = frame->layout();
  if (layout == nullptr) {
    layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
  }
  layout->addWidget(firmware);
}

void FirmwareTab::build(QWidget* /*frame*/, const ConnectionInfo& hubs) {
  firmware->clearDeviceInfo();
  devce_info.clear();
  for (int module = 0; module < hubs.moduleCount(); ++module) {
    auto* panel = new DeviceInfoPanel(module, [this, module] { set_address_callback(module); });
    firmware->addDeviceInfo(module, *panel);
    panel->showAddress(hubs.addresses[static_cast<std::size_t>(module)]);
    devce_info.emplace_back(panel);
  }
  // The hub pads its version text with zero characters; they are not shown.
  const std::string& version = hubs.firmwareVersion;
  firmware->showFirmwareVersion(QString::fromStdString(version.substr(0, version.find('\0'))));
}

void FirmwareTab::showAnswering(const std::vector<bool>& answering) {
  nuv::console::showAnswering(answering, [this](int module) {
    const auto index = static_cast<std::size_t>(module);
    return std::vector<QWidget*>{index < devce_info.size() ? devce_info[index].data() : nullptr};
  });
}

void FirmwareTab::set_address_callback(int moduleNumber) {
  const auto index = static_cast<std::size_t>(moduleNumber);
  if (index >= devce_info.size() || devce_info[index].isNull()) return;
  const auto address = requestedAddress(devce_info[index]->entryText());
  if (!address) return;
  if (const auto refusal = addressRefusal(*address, moduleNumber, app_.hubs().addresses)) {
    return reportAddress("Address_refused", *refusal);
  }
  app_.hubWork(
      [this, moduleNumber, address = static_cast<std::uint8_t>(*address)](HubSession& session) {
        Module* hub = session.module(moduleNumber);
        if (hub == nullptr) return;
        const std::uint8_t before = hub->getModuleAddress();
        const bool taken = hub->setAddress(address);
        // The hub acknowledged at its old address: it must answer at the new one too.
        const bool answers = taken && hub->sendKA().packet() != nullptr;
        const auto addresses = hubAddresses(session);
        app_.onGui([this, moduleNumber, before, address, taken, answers, addresses] {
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

void FirmwareTab::reportAddress(const char* name, const QString& text) {
  std::cout << text.toStdString() << std::endl;
  auto* box = new QMessageBox(QMessageBox::Warning, "Set Address", text, QMessageBox::Ok, firmware);
  box->setObjectName(name);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
}

void FirmwareTab::showAddresses(const std::vector<std::uint8_t>& addresses) {
  for (std::size_t module = 0; module < devce_info.size() && module < addresses.size(); ++module) {
    if (!devce_info[module].isNull()) devce_info[module]->showAddress(addresses[module]);
  }
  app_.addressesChanged(addresses);
}

void FirmwareTab::firmware_bin_select() {
  const QString path = tools_.chooseFile(firmware);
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
  const auto check = isValidFirmware(path.toStdString());
  if (!check.valid) {
    showInvalidFirmware("Attempted to use an invalid firmware file: " + path + "\r\n" +
                        QString::fromStdString(check.reason) + "\r\n\r\nNo action will be done");
    return;
  }
  setFlashing(true);
  // The E-STOP routine runs first on the hub I/O thread: the port is closed before the
  // bridge moves.
  app_.flashRequested(
      [this, path](HubSession& session) {
        std::ostringstream said;
        const auto port = enterBootLoaderMode(session, said);
        std::cout << said.str() << std::flush;
        app_.onGui([this, path, port, said = QString::fromStdString(said.str())] {
          if (port) return runFlasher(path, *port);
          // Why, in the window too: what was printed, the search's progress aside.
          QStringList why = said.split('\n', Qt::SkipEmptyParts);
          why.removeAll("looking for the FT230X");
          firmware->appendText("\n\nFlash stopped, the flasher was not run:\n" + why.join('\n') +
                               "\nThe hubs are stopped: press CONNECT to use them again.\n");
          setFlashing(false);
        });
      },
      [this](const std::string& why) {
        firmware->appendText("\n\nCould not put the hub into its boot loader: " +
                             QString::fromStdString(why) + "\n");
        setFlashing(false);
      });
}

std::optional<FirmwareTab::FlashPort> FirmwareTab::enterBootLoaderMode(HubSession& session,
                                                                       std::ostream& out) const {
  std::optional<std::string> serialNumber;
  try {
    serialNumber = findFt230x(*tools_.bridge, out);
    if (!serialNumber) return std::nullopt;
    enterBootLoader(*tools_.bridge, *serialNumber, tools_.pause, out);
  } catch (const FtdiError& error) {
    out << "FTDI access failed: " << error.what() << std::endl;
    return std::nullopt;
  }
  NUVcomm& comm = *session.commMod;
  // A port given on the command line is the hub's by the user's word.
  if (comm.fixedPort()) return FlashPort{*comm.fixedPort()};
  try {
    // The bridge is back with the kernel after the CBUS sequence, but its serial device
    // may take a moment to return, and under another name: found again by the bridge's
    // serial number.
    if (auto path = awaitPortOf(comm, *serialNumber)) return FlashPort{*path};
    out << "The serial port of the FT230X " << *serialNumber << " did not come back" << std::endl;
    // The port last opened; without one, the first hub port listed.
    if (!comm.portName().empty()) return FlashPort{comm.portName()};
    const auto hubPorts = comm.listPorts();
    if (!hubPorts.empty()) return FlashPort{hubPorts.front().getName()};
  } catch (const SerialError& error) {
    out << "Cannot list the serial ports: " << error.what() << std::endl;
  }
  return FlashPort{{}, true};
}

std::optional<std::string> FirmwareTab::awaitPortOf(NUVcomm& comm,
                                                    const std::string& serialNumber) const {
  for (auto waited = std::chrono::milliseconds{0};; waited += kPortPollPause) {
    for (const auto& port : comm.listPorts()) {
      if (port.getSN() == serialNumber) return port.getName();
    }
    if (waited >= kPortReturnTimeout) return std::nullopt;
    tools_.pause(kPortPollPause);
  }
}

void FirmwareTab::runFlasher(const QString& path, const FlashPort& port) {
  // COM5 is passed as 5, as the flasher expects; a device path as it is.
  const QString argument = QString::fromStdString(flasherPortArgument(port.argument));
  if (port.noHubPort) {
    reportInvalidFirmware("No available com ports, verify connection and try again.");
  }
  if (argument.isEmpty()) {
    reportInvalidFirmware("Com port failure, detected Com as: " + argument +
                          "\r\nCheck connection and try again");
    setFlashing(false);
    return;
  }
  const QString name = flasherName(std::cout);
  const QStringList arguments = flasherArguments(path, argument);
  // A device path names itself; a bare number is a Windows COM port.
  const QString portText = argument.startsWith('/') ? argument : "COM" + argument;
  firmware->appendText("\n\nProgramming HUB: " + portText + " with file " + path + "\n\n" +
                       (QStringList{name} + arguments).join(' ') +
                       "\n\nDO NOT REMOVE POWER WHILE PROGRAMMING...\n\n");
  firmware->showProgress(0, 0);
  startFlasher(
      locateFlasher(name, tools_.flasherDirectories), arguments, *firmware,
      [this](const FlasherOutcome& outcome) {
        firmware->appendText(outcome.text);
        if (!outcome.programmed) std::cout << outcome.text.toStdString() << std::endl;
        setFlashing(false);
      },
      [this](qint64 written, qint64 size) { firmware->showProgress(written, size); });
}

void FirmwareTab::setFlashing(bool flashing) {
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
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
}

}  // namespace nuv::console
