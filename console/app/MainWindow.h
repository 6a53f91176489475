#pragma once

#include <QMainWindow>
#include <QSettings>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "console/app/Application.h"

class QAction;
class QLabel;
class QDockWidget;

namespace nuv::console {

class HistoryDialog;
class LinkHealthBar;
class PlotsDock;
class SelfTestDialog;
class SettingsDock;
class TrafficDock;
class LogDock;

// The top-level window: title, icon, the console in its middle, the "View" menu with the
// Plots, Traffic, Log and Settings docks (closed at start; they float, tab together and dock on any
// side), "Remote hub…", "Record", "Self-test…" and "History…" in the "Hub" menu, the link health
// in the status bar, and the close request. After CONNECT, and when a dock opens, the window grows
// to show every hub's column, as far as the screen allows; beyond that the tabs scroll. Closed, the
// window goes at once, but the program ends only once the hubs that may be live are stopped.
// Closed during a flash, it first asks; if the user still quits, the program ends only once
// the flasher has finished, so the hub is not left half-programmed.
class MainWindow : public QMainWindow {
 public:
  explicit MainWindow(std::unique_ptr<HubSession> session);

  [[nodiscard]] Application& application() { return app_; }
  [[nodiscard]] QMenu& hubMenu() { return *hubMenu_; }
  // "Self-test…" opens it; made on first use.
  [[nodiscard]] SelfTestDialog& selfTestDialog();
  // "History…" opens it; made on first use.
  [[nodiscard]] HistoryDialog& historyDialog();
  // Keeps the window's size and place and its docks' places in `settings` from one run to
  // the next: restores them now, saves them when the window closes.
  void rememberLayoutIn(std::unique_ptr<QSettings> settings);

  // Asks whether to quit while a flash is under way; true to quit. A message box unless
  // replaced (tests answer it themselves).
  std::function<bool()> confirmQuitDuringFlash;
  // Where "Record" writes, empty when the user cancelled: a file dialog unless replaced,
  // suggesting a new file named after the date and time in the folder of the last recording
  // (at first a folder under the user's documents).
  std::function<QString()> recordingPath;
  // Ends the program once the window has closed: QCoreApplication::quit unless replaced
  // (tests go on).
  std::function<void()> endProgram;
  // Tells the user, once the window has gone, that closing could not confirm every hub
  // stopped: `note` names the hubs that may still be live. A message box unless replaced.
  std::function<void(const QString& note)> warnNotStopped;
  // "Remote hub…": asks for the URL of a hub served on the network, `current` filled in;
  // empty to use the USB port found, nothing when cancelled. A dialog unless replaced.
  std::function<std::optional<QString>(const QString& current)> askRemoteHub;

  // The port CONNECT uses is `port` (a serial device or a network port's URL): a network
  // port is shown in the status bar with its round trip.
  void showPortInUse(const QString& port);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void buildDocks();
  void buildMenus();
  // "Remote hub…" was chosen: asks, remembers, and sets the port of the next CONNECT.
  void chooseRemoteHub();
  // The Plots, Traffic, Log and Settings docks.
  [[nodiscard]] std::vector<QDockWidget*> docks() const;
  // Grows the window, within the screen, until the tab area shows every hub's column.
  void growToShowEveryColumn();
  void saveLayout();
  void setRecording(bool on);
  // The REC mark: shown, naming `path`, while a recording writes there; hidden for none.
  void showRecording(const QString& path);
  // The recording could not write: it ends, and the user is told why.
  void recordingFailed(const QString& why);
  void showRecordFailure(const QString& text);
  // The window and the console's other windows go out of sight.
  void hideWindows();
  // The close request has been carried out: the user hears of hubs that may still be live,
  // then the program ends.
  void quit(const QString& notStopped);

  Application app_;
  QMenu* hubMenu_ = nullptr;
  QAction* Record_action = nullptr;
  QAction* SelfTest_action = nullptr;
  SelfTestDialog* selfTest_ = nullptr;
  QAction* History_action = nullptr;
  HistoryDialog* history_ = nullptr;
  PlotsDock* plots_ = nullptr;
  TrafficDock* traffic_ = nullptr;
  LogDock* log_ = nullptr;
  SettingsDock* settingsDock_ = nullptr;
  LinkHealthBar* Link_health = nullptr;
  QAction* RemoteHub_action = nullptr;
  QLabel* Remote_port = nullptr;
  QString remotePort_;  // as shown; empty for a serial device
  QLabel* Recording_mark = nullptr;
  std::unique_ptr<QSettings> settings_;
  bool quitWhenFlashed_ = false;
};

}  // namespace nuv::console
