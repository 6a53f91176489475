#include "console/app/MainWindow.h"

#include <QCloseEvent>
#include <QIcon>

#include "console/shell/ResourceFiles.h"

namespace nuv::console {
namespace {

// The icon from resource/favicon.ico, else favicon.ico, else the installed one, else the
// default one.
void setWindowIconFromFiles(QWidget& window) {
  const QString path = firstExistingFile(
      {"resource/favicon.ico", "favicon.ico", installedResourcePath("favicon.ico")});
  const QIcon icon(path);
  if (!icon.isNull()) window.setWindowIcon(icon);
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
