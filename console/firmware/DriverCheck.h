#pragma once

#include <QString>
#include <string>

#include "link/ftdi/PlatformFtdi.h"

class QMessageBox;
class QWidget;

namespace nuv::console {

// Where the start-up message sends the user for the FTDI driver: the setting
// "firmware/driverInstallerLink" of the console's settings (organisation "NUV",
// application "nuv-hub-interface"), by default FTDI's D2xx driver page.
QString driverInstallerLink();

// The start-up message for an FTDI access library that could not be loaded.
QString driversNotDetectedText(const QString& loadError);

// Opens the error box "Drivers Not Detected" without waiting for it; it deletes itself
// when closed.
QMessageBox* showDriversNotDetected(const QString& loadError, QWidget* parent = nullptr);

// The start-up check: loads the FTDI access library and, when that fails, shows the box.
// Returns the box, or nullptr when the library loaded.
QMessageBox* checkFtdiDriver(QWidget* parent = nullptr,
                             const std::string& libraryName = PlatformFtdi::kLibraryName);

}  // namespace nuv::console
