#include "console/app/MainWindow.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QIcon>
#include <QMessageBox>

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
  confirmQuitDuringFlash = [this] {
    return QMessageBox::warning(
               this, "NUV Hub Interface",
               "The hub's firmware is being programmed. Quitting now does not stop the flasher: "
               "the window closes, and the program ends once the flasher has finished.\n\n"
               "Do not remove the hub's power or cable until then, or it is left "
               "half-programmed.\n\nQuit when the flash has finished?",
               QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
  };
  connect(&app_, &Application::flashEnded, this, [this] {
    if (quitWhenFlashed_) quit();
  });
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (app_.flashing()) {
    event->ignore();
    if (!confirmQuitDuringFlash()) return;
    quitWhenFlashed_ = true;
    hide();
    return;
  }
  app_.joinThreads();
  event->accept();
}

void MainWindow::quit() {
  app_.joinThreads();
  QCoreApplication::quit();
}

}  // namespace nuv::console
