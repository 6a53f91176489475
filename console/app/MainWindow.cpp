/*
 * Frames the console's contents with docks, menus and a status bar, and decides when the program
 * may end. User actions go from the menus to the Application object, and its signals come back to
 * update the status bar, the docks and the dialogs. Hub work is posted through it and not done
 * here. Closing takes several steps: the close event is refused, the windows are hidden, the hubs
 * are stopped, and the closed signal then joins the threads and ends the program. A running flash
 * puts the stop off until it has ended.
 */
#include "console/app/MainWindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QIcon>
#include <QInputDialog>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QTimer>
#include <algorithm>

#include "console/app/LinkHealthBar.h"
#include "console/app/RemoteHub.h"
#include "console/app/ResourceFiles.h"
#include "console/docks/LogDock.h"
#include "console/docks/PlotsDock.h"
#include "console/docks/SettingsDock.h"
#include "console/docks/TrafficDock.h"
#include "console/files/RememberedSettings.h"
#include "console/files/UserFiles.h"
#include "console/history/HistoryDialog.h"
#include "console/selftest/SelfTestDialog.h"
#include "link/NetworkPortName.h"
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

// The contents are built into the central widget by the initialiser, so the body can already
// connect to app_ and hand its readings to the docks.
MainWindow::MainWindow(std::unique_ptr<HubSession> session)
    : app_(centralWidgetOf(this), std::move(session)) {
  setWindowTitle("NUV Hub Interface");
  setWindowIconFromFiles(*this);
  // This and the other function members set here hold the dialogs and the program's end, so the
  // handlers below call them without knowing how the answer is obtained. "No" is the default
  // button.
  confirmQuitDuringFlash = [this] {
    return QMessageBox::warning(
               this, "NUV Hub Interface",
               "The hub's firmware is being programmed. Quitting now does not stop the flasher: "
               "the window closes, and the program ends once the flasher has finished.\n\n"
               "Do not remove the hub's power or cable until then, or it is left "
               "half-programmed.\n\nQuit when the flash has finished?",
               QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
  };
  recordingPath = [this] {
    // Suggested: a new file named after the date and time, in the folder of the last one.
    QSettings settings(kSettingsOrganisation, kSettingsApplication);
    const QString suggested = newUserFilePath("readings", "csv");
    // The suggestion is a full path. Once a folder is remembered, only its file name is used,
    // placed in that folder.
    const QString folder = settings.value("recording/folder").toString();
    const QString path = QFileDialog::getSaveFileName(
        this, "Record the readings to",
        folder.isEmpty() ? suggested : QDir(folder).filePath(QFileInfo(suggested).fileName()),
        "CSV (*.csv)");
    // A cancelled dialog gives an empty path: the remembered folder stays, and setRecording()
    // takes its check mark back.
    if (!path.isEmpty()) settings.setValue("recording/folder", QFileInfo(path).absolutePath());
    return path;
  };
  endProgram = [] { QCoreApplication::quit(); };
  warnNotStopped = [](const QString& note) {
    // The box has no parent because closeEvent() has hidden the window by then.
    QMessageBox::critical(nullptr, "NUV Hub Interface",
                          "The console has closed, but not every hub confirmed its stop.\n\n"
                          "E-STOP: " +
                              note + "\n\nCut the hub's power before touching what it drives.");
  };
  // The second half of a close request made during a flash: closeEvent() only set the flag, and
  // the hubs are stopped here.
  connect(&app_, &Application::flashEnded, this, [this] {
    if (quitWhenFlashed_) app_.close();
  });
  connect(&app_, &Application::closed, this, &MainWindow::quit);
  connect(&app_, &Application::connected, this, [this] { growToShowEveryColumn(); });

  // The docks come first, because buildMenus() asks each one for its View action.
  buildDocks();
  buildMenus();

  Link_health = new LinkHealthBar(this);
  Link_health->setObjectName("Link_health");
  statusBar()->addWidget(Link_health, 1);
  Remote_port = new QLabel(this);
  Remote_port->setObjectName("Remote_port");
  Remote_port->hide();
  statusBar()->addPermanentWidget(Remote_port);
  // Lasting, while a recording runs: what "Record" writes, and where.
  Recording_mark = new QLabel("<span style=\"color:#c62828\">&#9679;</span>&nbsp;REC", this);
  Recording_mark->setObjectName("Recording_mark");
  Recording_mark->setTextFormat(Qt::RichText);
  Recording_mark->hide();
  statusBar()->addPermanentWidget(Recording_mark);
  // The remote port's text contains health too, so it is written again with every report while a
  // network port is chosen.
  connect(&app_, &Application::linkHealthChanged, this,
          [this](const std::vector<HubLinkHealth>& health) {
            Link_health->showHealth(health, app_.hubs().addresses);
            if (!remotePort_.isEmpty()) Remote_port->setText(remotePortText(remotePort_, health));
          });
  // Cancel gives nullopt and changes nothing, while an empty text confirmed with OK means going
  // back to the USB port.
  askRemoteHub = [this](const QString& current) -> std::optional<QString> {
    bool ok = false;
    const QString url = QInputDialog::getText(
        this, "Remote hub",
        "URL of a hub served on the network (empty: the USB port found):\n"
        "tcp://HOST:PORT, rfc2217://HOST:PORT or rfc2217+tls://HOST:PORT?ca=FILE",
        QLineEdit::Normal, current, &ok);
    return ok ? std::optional<QString>(url) : std::nullopt;
  };
  for (auto signal : {&Application::stopped, &Application::connectFailed}) {
    connect(&app_, signal, Link_health, &LinkHealthBar::showDisconnected);
  }
  connect(&app_, &Application::recordingStopped, this, [this] {
    // Unchecking emits toggled, so setRecording(false) runs as well and asks the readings to stop
    // once more.
    Record_action->setChecked(false);
    showRecording({});
    statusBar()->showMessage("Recording closed", 3000);
  });
}

// The order here is the order in which the docks are added and listed in the View menu.
std::vector<QDockWidget*> MainWindow::docks() const {
  return {plots_, traffic_, log_, settingsDock_};
}

void MainWindow::buildDocks() {
  setDockOptions(AnimatedDocks | AllowNestedDocks | AllowTabbedDocks);
  plots_ = new PlotsDock(app_.readings(), this);
  // Taking the traffic or the log empties its inbox, so a line goes to one taker; a second reader
  // would leave gaps in the dock.
  traffic_ = new TrafficDock([this] { return app_.takeTraffic(); }, this);
  log_ = new LogDock([this] { return app_.takeLog(); }, this);
  settingsDock_ = new SettingsDock({[this](HubRunner::Work work) { app_.hubWork(std::move(work)); },
                                    [this] { return app_.hubs().addresses; }},
                                   this);
  connect(&app_, &Application::connected, settingsDock_, [this] { settingsDock_->hubsFound(); });
  connect(&app_, &Application::flashEnded, settingsDock_, [this] { settingsDock_->flashEnded(); });
  for (QDockWidget* dock : docks()) {
    dock->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                      QDockWidget::DockWidgetFloatable);
    addDockWidget(Qt::RightDockWidgetArea, dock);
    // Hidden before the connection below is made, so this first change does not reach the handler.
    dock->hide();
    // Once the dock has taken its room beside the tabs.
    connect(dock, &QDockWidget::visibilityChanged, this, [this](bool visible) {
      if (visible) QTimer::singleShot(0, this, [this] { growToShowEveryColumn(); });
    });
  }
}

// Enlarges a normal, visible window by what the tab area lacks, within the screen, then moves it
// back onto the screen. With a 1200 by 800 window, a 10 by 40 frame and a 1920 by 1080 screen, the
// tabs may ask for up to 710 px more width.
void MainWindow::growToShowEveryColumn() {
  if (isMaximized() || isFullScreen() || !isVisible()) return;
  const QRect screenArea = screen()->availableGeometry();
  const QSize frame = frameGeometry().size() - size();
  const QSize shortfall = app_.tabAreaShortfall(screenArea.width() - frame.width() - width());
  if (shortfall == QSize(0, 0)) return;
  // The size is limited to the screen less the frame, but never falls below the present one. In
  // the example above, a shortfall of 300 by 400 gives 1500 by 1040, not 1500 by 1200.
  const QSize grown = (size() + shortfall).boundedTo(screenArea.size() - frame).expandedTo(size());
  resize(grown);
  // The whole window stays on the screen.
  const QSize outer = grown + frame;
  const QPoint corner = frameGeometry().topLeft();
  // QRect::right() is the last pixel inside, hence the + 1. With a screen from 0 to 1919, an outer
  // width of 1510 and a left edge at 600, the window moves to 410. The outer max makes the top
  // left corner win if the window is larger than the screen.
  move(std::max(screenArea.left(), std::min(corner.x(), screenArea.right() + 1 - outer.width())),
       std::max(screenArea.top(), std::min(corner.y(), screenArea.bottom() + 1 - outer.height())));
}

// Takes ownership of the settings and applies the stored layout. restoreState() matches docks by
// object name, so they must exist already. On a first run both values are empty and the window
// stays as it is.
void MainWindow::rememberLayoutIn(std::unique_ptr<QSettings> settings) {
  settings_ = std::move(settings);
  restoreGeometry(settings_->value("window/geometry").toByteArray());
  restoreState(settings_->value("window/docks").toByteArray());
}

void MainWindow::saveLayout() {
  // Without a call of rememberLayoutIn() there is nowhere to save to, and the layout is not kept.
  if (!settings_) return;
  settings_->setValue("window/geometry", saveGeometry());
  settings_->setValue("window/docks", saveState());
  settings_->sync();
}

void MainWindow::buildMenus() {
  QMenu* view = menuBar()->addMenu("View");
  for (QDockWidget* dock : docks()) {
    QAction* toggle = dock->toggleViewAction();
    toggle->setObjectName(dock->objectName() + "_action");
    view->addAction(toggle);
  }
  hubMenu_ = menuBar()->addMenu("Hub");
  RemoteHub_action = hubMenu_->addAction("Remote hub…");
  RemoteHub_action->setObjectName("RemoteHub_action");
  RemoteHub_action->setToolTip("Connect to a hub served on the network instead of the USB port");
  connect(RemoteHub_action, &QAction::triggered, this, &MainWindow::chooseRemoteHub);
  Record_action = hubMenu_->addAction("Record");
  Record_action->setObjectName("Record_action");
  Record_action->setCheckable(true);
  Record_action->setToolTip("Write every value the console reads to a CSV file");
  // toggled also fires when code changes the check mark, so each setChecked(false) on a checked
  // action leads back into setRecording(false).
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
    // The dialog is kept between uses, so its list is read again each time it is opened.
    dialog.refresh();
    dialog.show();
    dialog.raise();
  });
}

void MainWindow::chooseRemoteHub() {
  const auto answer = askRemoteHub(rememberedRemoteHub());
  if (!answer) return;
  const QString url = answer->trimmed();
  if (!url.isEmpty()) {
    // A URL with a problem is turned down before anything is stored, so the earlier choice stays
    // in force.
    if (const auto problem = remoteHubProblem(url)) {
      statusBar()->showMessage("Remote hub not changed: " + *problem, 10000);
      return;
    }
  }
  rememberRemoteHub(url);
  // The session belongs to the hub I/O thread, so the port is changed there, with the closure
  // carrying its own copy of the text.
  app_.hubWork([port = url.toStdString()](HubSession& session) {
    if (port.empty()) {
      session.commMod->clearFixedPort();
    } else {
      session.commMod->setFixedPort(port);
    }
  });
  showPortInUse(url);
  app_.showChosenPort(url);
  statusBar()->showMessage(
      url.isEmpty() ? "The next CONNECT uses the USB port found"
                    : "The next CONNECT uses the remote hub (after an E-STOP, if hubs are "
                      "connected now)",
      8000);
}

void MainWindow::showPortInUse(const QString& port) {
  // remotePort_ stays empty for anything but a network port, and that emptiness is what hides the
  // label and keeps health reports from writing to it.
  remotePort_ = isNetworkPortName(port.toStdString())
                    ? QString::fromStdString(displayPortName(port.toStdString()))
                    : QString();
  Remote_port->setVisible(!remotePort_.isEmpty());
  if (!remotePort_.isEmpty()) Remote_port->setText(remotePortText(remotePort_, {}));
}

HistoryDialog& MainWindow::historyDialog() {
  if (history_ == nullptr) history_ = new HistoryDialog(this);
  return *history_;
}

SelfTestDialog& MainWindow::selfTestDialog() {
  if (selfTest_ == nullptr) {
    selfTest_ = new SelfTestDialog(app_.controller(), this);
    // The signals report later changes only, so a dialog opened after CONNECT is first given the
    // present hubs and start state.
    selfTest_->showHubs(app_.hubs());
    selfTest_->setStartEnabled(app_.controller().windowState().selfTestEnabled);
    connect(&app_, &Application::connected, selfTest_,
            [this] { selfTest_->showHubs(app_.hubs()); });
    connect(&app_, &Application::selfTestAvailable, selfTest_,
            [this](bool available) { selfTest_->setStartEnabled(available); });
  }
  return *selfTest_;
}

// Runs whenever the Record action changes, by the user or by code. Switching on can fail at the
// file dialog or at the start of the recording, and both ways the action is unchecked again.
void MainWindow::setRecording(bool on) {
  if (!on) {
    app_.readings().stopRecording();
    showRecording({});
    return;
  }
  // A recording that already runs goes on, with no second file dialog.
  if (app_.readings().recording()) return;
  const QString path = recordingPath();
  if (path.isEmpty()) {
    Record_action->setChecked(false);
    return;
  }
  try {
    app_.readings().startRecording(std::make_unique<CsvRecorder>(
        QDir::toNativeSeparators(path).toStdString(), [this](const std::string& why) {
          // Queued, so that recordingFailed(), which may stop the recording, runs later from the
          // window's event loop and not inside the recorder's own call.
          QMetaObject::invokeMethod(
              this, [this, why] { recordingFailed(QString::fromStdString(why)); },
              Qt::QueuedConnection);
        }));
    statusBar()->showMessage("Recording to " + path, 5000);
    showRecording(path);
  } catch (const std::runtime_error& error) {
    Record_action->setChecked(false);
    showRecordFailure("Cannot record: " + QString::fromStdString(error.what()) + ".");
  }
}

void MainWindow::showRecording(const QString& path) {
  Recording_mark->setVisible(!path.isEmpty());
  Recording_mark->setToolTip(path.isEmpty() ? QString() : "Recording the readings to " + path);
}

void MainWindow::recordingFailed(const QString& why) {
  // The recording that failed ends; one started since is left alone.
  if (app_.readings().recordingFailure()) app_.readings().stopRecording();
  // The report may arrive late. If the user has stopped the failed recording and started another
  // by then, the new one keeps its check mark and its REC sign, but the message about the old one
  // is still shown.
  if (!app_.readings().recording()) {
    Record_action->setChecked(false);
    showRecording({});
  }
  statusBar()->showMessage("Recording stopped: " + why);
  showRecordFailure("The recording has stopped: " + why +
                    ".\nThe file keeps what was written before.");
}

void MainWindow::showRecordFailure(const QString& text) {
  // open() returns at once, so readings and hub work go on behind the box, which deletes itself
  // when closed.
  auto* box = new QMessageBox(QMessageBox::Warning, "Record", text, QMessageBox::Ok, this);
  box->setObjectName("Record_failure");
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // The program ends once the console has done what closing calls for.
  event->ignore();
  // Saved before hideWindows(), which also hides floating docks; saved afterwards, they would be
  // stored as closed.
  saveLayout();
  if (app_.flashing()) {
    // Answering "No" leaves the window open and the flash running.
    if (!confirmQuitDuringFlash()) return;
    quitWhenFlashed_ = true;
    hideWindows();
    return;
  }
  hideWindows();
  app_.close();
}

void MainWindow::hideWindows() {
  // Only children that are windows of their own, such as dialogs and floating docks, are hidden
  // one by one. Embedded widgets disappear with the main window.
  for (auto* window : findChildren<QWidget*>()) {
    if (window->isWindow()) window->hide();
  }
  hide();
}

void MainWindow::quit(const QString& notStopped) {
  // The hub thread is ended and the port closed before the warning, which waits for the user, and
  // the program ends only after it has been read.
  app_.joinThreads();
  if (!notStopped.isEmpty()) warnNotStopped(notStopped);
  endProgram();
}

}  // namespace nuv::console
