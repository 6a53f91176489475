#include "console/app/MainWindow.h"

#include <QCloseEvent>
#include <QFile>
#include <QIcon>

namespace nuv::console {
namespace {

// The icon from resource/favicon.ico, else favicon.ico, else the default one.
void setWindowIconFromFiles(QWidget& window) {
  for (const char* path : {"resource/favicon.ico", "favicon.ico"}) {
    const QIcon icon(path);
    if (QFile::exists(path) && !icon.isNull()) {
      window.setWindowIcon(icon);
      return;
    }
  }
}

}  // namespace

MainWindow::MainWindow(std::unique_ptr<HubSession> session) : app_(this, std::move(session)) {
  setWindowTitle("NUV Hub Interface");
  setWindowIconFromFiles(*this);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  app_.joinThreads();
  event->accept();
}

}  // namespace nuv::console
