#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "device/firmware/BootLoaderEntry.h"
#include "link/ftdi/FtdiAccess.h"

class QWidget;

namespace nuv::console {

// What the Firmware tab uses outside the window. Tests and --simulate hand in their own.
struct FlashTools {
  // The FTDI devices; used on the hub I/O thread only.
  std::shared_ptr<FtdiAccess> bridge;
  // Searched for the flasher before the PATH.
  QStringList flasherDirectories;
  // The file-open dialog: the chosen path, or an empty text when the user cancelled.
  std::function<QString(QWidget* parent)> chooseFile;
  // The waits between the CBUS steps, on the hub I/O thread.
  Pause pause;

  // libftdi loaded at run time, the flasher next to the console's executable or on the
  // PATH, the toolkit's file dialog, real waits.
  static FlashTools standard();
};

}  // namespace nuv::console
