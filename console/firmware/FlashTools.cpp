/*
 * Supplies the real tools a flash works with: the platform's FTDI access, the executable's own
 * directory for finding the flasher, a file dialog that remembers its folder, and a true sleep.
 * Each call makes a new FTDI access object.
 */
#include "console/firmware/FlashTools.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>
#include <thread>

#include "console/files/RememberedSettings.h"
#include "link/ftdi/PlatformFtdi.h"

namespace nuv::console {

FlashTools FlashTools::standard() {
  return {
      std::make_shared<PlatformFtdi>(),
      {QCoreApplication::applicationDirPath()},
      [](QWidget* parent) {
        // The folder of the last file chosen, from one run to the next; "./" the first time.
        QSettings settings(kSettingsOrganisation, kSettingsApplication);
        const QString path = QFileDialog::getOpenFileName(
            parent, "Select file", settings.value("firmware/folder", "./").toString(),
            "bin files (*.bin);;all files (*.*)");
        // A cancelled dialog gives an empty path, and storing that would lose the folder
        // remembered so far.
        if (!path.isEmpty()) settings.setValue("firmware/folder", QFileInfo(path).absolutePath());
        return path;
      },
      [](std::chrono::milliseconds wait) { std::this_thread::sleep_for(wait); },
  };
}

}  // namespace nuv::console
