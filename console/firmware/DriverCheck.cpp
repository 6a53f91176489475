/*
 * Tries to load the FTDI library and tells the user when that fails. checkFtdiDriver makes the
 * attempt and hands the error to showDriversNotDetected, which builds its text from that error and
 * the download link and opens a box. The program goes on without waiting for an answer.
 */
#include "console/firmware/DriverCheck.h"

#include <QMessageBox>
#include <QSettings>

#include "console/files/RememberedSettings.h"

namespace nuv::console {
namespace {

constexpr const char* kDefaultInstallerLink = "https://ftdichip.com/drivers/d2xx-drivers/";

}  // namespace

QString driverInstallerLink() {
  const QSettings settings(kSettingsOrganisation, kSettingsApplication);
  // The built-in link serves only while the setting is absent.
  return settings.value("firmware/driverInstallerLink", kDefaultInstallerLink).toString();
}

QString driversNotDetectedText(const QString& loadError) {
  return "\n\tPlease verify the correct drivers are installed. Windows 10 will automatically\n"
         "\tinstall the correct drivers when the Corvane Hub is plugged in. Windows 7 \n"
         "\trequires a manual install. Please see this link for the correct driver (FTDI "
         "D2xx):\n\t" +
         driverInstallerLink() +
         "\n\n\tNote that firmware update will be unavailable.\n\n\tMessage: \n\t" + loadError;
}

QMessageBox* showDriversNotDetected(const QString& loadError, QWidget* parent) {
  auto* box = new QMessageBox(QMessageBox::Critical, "Drivers Not Detected",
                              driversNotDetectedText(loadError), QMessageBox::Ok, parent);
  box->setObjectName("Drivers_not_detected");
  box->setAttribute(Qt::WA_DeleteOnClose);
  // open() returns at once, so the caller gets a box that is still showing; its pointer dangles
  // once the user has closed it.
  box->open();
  return box;
}

QMessageBox* checkFtdiDriver(QWidget* parent, const std::string& libraryName) {
  const PlatformFtdi library(libraryName);
  if (!library.loadError()) return nullptr;
  return showDriversNotDetected(QString::fromStdString(*library.loadError()), parent);
}

}  // namespace nuv::console
