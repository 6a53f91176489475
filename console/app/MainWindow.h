#pragma once

#include <QMainWindow>
#include <functional>
#include <memory>
#include <vector>

#include "console/app/Application.h"

class QAction;
class QDockWidget;
class QLabel;

namespace nuv::console {

class HistoryDialog;
class PlotsDock;
class SelfTestDialog;
class TrafficDock;
class LogDock;

// The top-level window: title, icon, the console in its middle, the "View" menu with the
// Plots, Traffic and Log docks (closed at start), "Record", "Self-test…" and "History…" in the
// "Hub" menu, the link health in the status bar, and the close request. Closed, the window goes
// at once, but the program ends only once the hubs that may be live are stopped. Closed during a
// flash, it first asks; if the user still quits, the program ends only once the flasher has
// finished, so the hub is not left half-programmed.
class MainWindow : public QMainWindow {
 public:
  explicit MainWindow(std::unique_ptr<HubSession> session);

  [[nodiscard]] Application& application() { return app_; }
  [[nodiscard]] QMenu& hubMenu() { return *hubMenu_; }
  // "Self-test…" opens it; made on first use.
  [[nodiscard]] SelfTestDialog& selfTestDialog();
  // "History…" opens it; made on first use.
  [[nodiscard]] HistoryDialog& historyDialog();

  // Asks whether to quit while a flash is under way; true to quit. A message box unless
  // replaced (tests answer it themselves).
  std::function<bool()> confirmQuitDuringFlash;
  // Where "Record" writes: a new file named after the date and time, in a folder under the
  // user's documents unless replaced.
  std::function<QString()> recordingPath;
  // Ends the program once the window has closed: QCoreApplication::quit unless replaced
  // (tests go on).
  std::function<void()> endProgram;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void buildMenus();
  // The Plots, Traffic and Log docks.
  [[nodiscard]] std::vector<QDockWidget*> docks() const;
  void setRecording(bool on);
  // The recording could not write: it ends, and the user is told why.
  void recordingFailed(const QString& why);
  void showRecordFailure(const QString& text);
  // The window and the console's other windows go out of sight.
  void hideWindows();
  void quit();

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
  QLabel* Link_health = nullptr;
  bool quitWhenFlashed_ = false;
};

}  // namespace nuv::console
