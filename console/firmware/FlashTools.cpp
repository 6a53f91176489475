/*
 * Fills FlashTools for real hardware. The four values follow the order of the struct's members, so
 * reordering those means reordering these; the Qt application must exist first for its directory
 * to be known.
 */
#include "console/firmware/FlashTools.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <thread>

#include "console/ftdi/PlatformFtdi.h"

namespace nuv::console {

FlashTools FlashTools::standard() {
  return {
      std::make_shared<PlatformFtdi>(),
      {QCoreApplication::applicationDirPath()},
      [](QWidget* parent) {
        return QFileDialog::getOpenFileName(parent, "Select file", "./",
                                            "bin files (*.bin);;all files (*.*)");
      },
      [](std::chrono::milliseconds wait) { std::this_thread::sleep_for(wait); },
  };
}

}  // namespace nuv::console
