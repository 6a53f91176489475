#include "console/app/MainWindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>

#include "console/app/ResourceFiles.h"
#include "console/app/UserFiles.h"
#include "console/docks/LogDock.h"
#include "console/docks/PlotsDock.h"
#include "console/docks/TrafficDock.h"
#include "console/history/HistoryDialog.h"
#include "console/selftest/SelfTestDialog.h"
#include "recording/CsvRecorder.h"

namespace nuv::console {
namespace {

// The icon from resource/favicon.ico, else favicon.ico, else the one installed with the
// console, else the default one.
void setWindowIconFromFiles(QWidget& window) {
  const QString path = firstExistingFile(
      {"resource/favicon.ico", "favicon.ico", installedResourcePath("favicon.ico")});
  const QIcon icon(path);
  if (!path.isEmpty() && !icon.isNull()) window.setWindowIcon(icon);
}

// The console's contents sit in the window's central widget.
QWidget* centralWidgetOf(QMainWindow* window) {
  auto* central = new QWidget(window);
  window->setCentralWidget(central);
  return central;
}

}  // namespace

MainWindow::MainWindow(std::unique_ptr<HubSession> session)
    : app_(centralWidgetOf(this), std::move(session)) {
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
  recordingPath = [] { return newUserFilePath("readings", "csv"); };
  endProgram = [] { QCoreApplication::quit(); };
  connect(&app_, &Application::flashEnded, this, [this] {
    if (quitWhenFlashed_) app_.close();
  });
  connect(&app_, &Application::closed, this, [this] { quit(); });

  plots_ = new PlotsDock(app_.readings(), this);
  traffic_ = new TrafficDock([this] { return app_.takeTraffic(); }, this);
  log_ = new LogDock([this] { return app_.takeLog(); }, this);
  for (QDockWidget* dock : docks()) {
    addDockWidget(Qt::RightDockWidgetArea, dock);
    dock->hide();
  }
  buildMenus();

  Link_health = new QLabel(this);
  Link_health->setObjectName("Link_health");
  // Long lines must not widen the window: the status bar shows what fits, the tooltip all.
  Link_health->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  statusBar()->addWidget(Link_health, 1);
  connect(&app_, &Application::linkHealthChanged, this, [this](const QString& text) {
    Link_health->setText(QString(text).replace('\n', "  |  "));
    Link_health->setToolTip(text);
  });
  connect(&app_, &Application::recordingStopped, this, [this] {
    Record_action->setChecked(false);
    statusBar()->showMessage("Recording closed", 3000);
  });
}

std::vector<QDockWidget*> MainWindow::docks() const { return {plots_, traffic_, log_}; }

void MainWindow::buildMenus() {
  QMenu* view = menuBar()->addMenu("View");
  for (QDockWidget* dock : docks()) {
    QAction* toggle = dock->toggleViewAction();
    toggle->setObjectName(dock->objectName() + "_action");
    view->addAction(toggle);
  }
  hubMenu_ = menuBar()->addMenu("Hub");
  Record_action = hubMenu_->addAction("Record");
  Record_action->setObjectName("Record_action");
  Record_action->setCheckable(true);
  Record_action->setToolTip("Write every value the console reads to a CSV file");
  connect(Record_action, &QAction::toggled, this, [this](bool on) { setRecording(on); });
  SelfTest_action = hubMenu_->addAction("Self-test…");
  SelfTest_action->setObjectName("SelfTest_action");
  SelfTest_action->setToolTip("Pass or fail one hub: its monitors, pins, servos, sensors, motors");
  connect(SelfTest_action, &QAction::triggered, this, [this] {
    SelfTestDialog& dialog = selfTestDialog();
    dialog.show();
    dialog.raise();
  });
  History_action = hubMenu_->addAction("History…");
  History_action->setObjectName("History_action");
  History_action->setToolTip("Every self-test kept: list, reports and trends");
  connect(History_action, &QAction::triggered, this, [this] {
    HistoryDialog& dialog = historyDialog();
    dialog.refresh();
    dialog.show();
    dialog.raise();
  });
}

HistoryDialog& MainWindow::historyDialog() {
  if (history_ == nullptr) history_ = new HistoryDialog(this);
  return *history_;
}

SelfTestDialog& MainWindow::selfTestDialog() {
  if (selfTest_ == nullptr) {
    selfTest_ = new SelfTestDialog(app_.controller(), this);
    selfTest_->showHubs(app_.hubs());
    selfTest_->setStartEnabled(app_.controller().windowState().selfTestEnabled);
    connect(&app_, &Application::connected, selfTest_,
            [this] { selfTest_->showHubs(app_.hubs()); });
    connect(&app_, &Application::selfTestAvailable, selfTest_,
            [this](bool available) { selfTest_->setStartEnabled(available); });
  }
  return *selfTest_;
}

void MainWindow::setRecording(bool on) {
  if (!on) {
    app_.readings().stopRecording();
    return;
  }
  if (app_.readings().recording()) return;
  const QString path = recordingPath();
  try {
    app_.readings().startRecording(std::make_unique<CsvRecorder>(
        QDir::toNativeSeparators(path).toStdString(), [this](const std::string& why) {
          QMetaObject::invokeMethod(
              this, [this, why] { recordingFailed(QString::fromStdString(why)); },
              Qt::QueuedConnection);
        }));
    statusBar()->showMessage("Recording to " + path, 5000);
  } catch (const std::runtime_error& error) {
    Record_action->setChecked(false);
    showRecordFailure("Cannot record: " + QString::fromStdString(error.what()) + ".");
  }
}

void MainWindow::recordingFailed(const QString& why) {
  // The recording that failed ends; one started since is left alone.
  if (app_.readings().recordingFailure()) app_.readings().stopRecording();
  if (!app_.readings().recording()) Record_action->setChecked(false);
  statusBar()->showMessage("Recording stopped: " + why);
  showRecordFailure("The recording has stopped: " + why +
                    ".\nThe file keeps what was written before.");
}

void MainWindow::showRecordFailure(const QString& text) {
  auto* box = new QMessageBox(QMessageBox::Warning, "Record", text, QMessageBox::Ok, this);
  box->setObjectName("Record_failure");
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // The program ends once the console has done what closing calls for.
  event->ignore();
  if (app_.flashing()) {
    if (!confirmQuitDuringFlash()) return;
    quitWhenFlashed_ = true;
    hideWindows();
    return;
  }
  hideWindows();
  app_.close();
}

void MainWindow::hideWindows() {
  for (auto* window : findChildren<QWidget*>()) {
    if (window->isWindow()) window->hide();
  }
  hide();
}

void MainWindow::quit() {
  app_.joinThreads();
  endProgram();
}

}  // namespace nuv::console
