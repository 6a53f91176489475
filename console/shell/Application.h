#pragma once

#include <QObject>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/core/HubWorker.h"
#include "console/shell/ConnectionInfo.h"
#include "console/shell/HubSession.h"
#include "console/shell/TabContent.h"

class QLabel;
class QPushButton;
class QTabWidget;
class QWidget;

namespace nuv::console {

// The console behind the main window: CONNECT, E-STOP, the tick and its job list.
//
// Hub work runs on one hub I/O thread (HubWorker), never on the GUI thread: handlers
// post work with hubWork() and show results through onGui(). The job list and the
// widgets belong to the GUI thread; the hubs belong to the hub I/O thread.
class Application : public QObject {
  Q_OBJECT

 public:
  // Work on the hubs, run on the hub I/O thread.
  using HubWork = std::function<void(HubSession&)>;
  // A refresh job: run on the hub I/O thread at every tick.
  using Job = std::function<void(HubSession&)>;

  static constexpr int kTickMilliseconds = 500;
  enum TabIndex { kMotorTab, kServoTab, kI2CTab, kGpioTab, kFirmwareTab };

  // Builds the window's contents into `root`.
  Application(QWidget* root, std::unique_ptr<HubSession> session);
  ~Application() override;

  // The tabs' contents; CONNECT builds each one's columns. Set before the first CONNECT.
  void setTabContent(TabIndex tab, std::unique_ptr<TabContent> content);
  [[nodiscard]] QWidget* tabFrame(TabIndex tab) const;

  void hubWork(HubWork work);
  // For slider drags: a queued, not yet started item with the same key is replaced.
  void hubWorkCoalesced(const std::string& key, HubWork work);
  // Runs `action` on the GUI thread; callable from any thread.
  void onGui(std::function<void()> action);

  // Replaces the job list by the keep-alive job followed by `refresh`, if any.
  void replaceJobs(Job refresh = nullptr);
  // Leaves the job list as it is: the action that called this does not touch it.
  [[nodiscard]] std::size_t jobCount() const { return repetitiveFunctions.size(); }

  // CONNECT stays off while something else owns the hub's port (a firmware flash).
  void setConnectEnabled(bool enabled);

  // The handlers of the window's own buttons and of its close request.
  void on_connect_button_callback();
  void on_quit_button_callback();
  void joinThreads();

  [[nodiscard]] int moduleCount() const { return hubs_.moduleCount(); }
  [[nodiscard]] const ConnectionInfo& hubs() const { return hubs_; }

 signals:
  // After CONNECT has built the columns of every tab.
  void connected();
  // After the E-STOP routine has put the window into its stopped state.
  void stopped();

 private:
  void buildWindow();
  void buildColumns(ConnectionInfo info);
  void armTick();
  void every_second();
  // Keep-alive job: true while the link is alive, false when it ran the E-STOP routine.
  bool send_all_KA(HubSession& session);
  // The hub side of the E-STOP routine, on the hub I/O thread.
  void stopHubs(HubSession& session);
  // The window side of the E-STOP routine.
  void showStopped();
  void setTabsEnabled(bool enabled);

  QWidget* root;
  std::unique_ptr<HubSession> session_;
  std::unique_ptr<HubWorker> worker_;
  std::vector<Job> repetitiveFunctions;
  ConnectionInfo hubs_;
  std::vector<std::unique_ptr<TabContent>> tabContents_;

  QTimer tick_;
  bool tickRunning_ = false;
  bool connecting_ = false;
  // Counts E-STOP routines run on the hub I/O thread; a tick stops at a change.
  std::atomic<unsigned> stopCount_{0};

  QWidget* Main_window = nullptr;
  QLabel* Top_Banner = nullptr;
  QLabel* Connected_Label = nullptr;
  QPushButton* Connect_button = nullptr;
  QPushButton* Quit_button = nullptr;
  QTabWidget* Tab_frame = nullptr;
  std::vector<QWidget*> tabFrames_;
};

}  // namespace nuv::console
