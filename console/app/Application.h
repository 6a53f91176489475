#pragma once

#include <QObject>
#include <QSize>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/core/ConsoleController.h"
#include "console/core/ConsoleView.h"
#include "console/core/HubRunner.h"
#include "console/core/HubSession.h"
#include "console/core/Inbox.h"
#include "console/core/ReadingsHub.h"
#include "console/tabs/TabContent.h"
#include "console/tabs/TabHost.h"
#include "protocol/WireLine.h"

class QLabel;
class QPushButton;
class QTabWidget;
class QWidget;

namespace nuv::console {

class PortPicker;

// The console's main window contents: the banner, the status, CONNECT, E-STOP and the five
// tabs, shown as the controller (ConsoleController) says. Hub work runs on the hub I/O
// thread, never on the GUI thread: handlers post it with hubWork() and show results
// through onGui(). The widgets belong to the GUI thread, the hubs to the hub I/O thread.
// The tabs see it as their TabHost only.
class Application : public QObject, public TabHost, private ConsoleView {
  Q_OBJECT

 public:
  static constexpr int kTickMilliseconds = 500;
  // E-STOP from any of the console's windows, dialogs included (Esc is E-STOP in the main
  // window only: in a dialog it closes the dialog).
  static constexpr Qt::Key kEmergencyStopKey = Qt::Key_F12;

  // Builds the window's contents into `root`.
  Application(QWidget* root, std::unique_ptr<HubSession> session);
  ~Application() override;

  // The tabs' contents; CONNECT builds each one's columns. Set before the first CONNECT.
  void setTabContent(TabIndex tab, std::unique_ptr<TabContent> content);
  [[nodiscard]] QWidget* tabFrame(TabIndex tab) const override;
  // How much wider and taller the tab area would have to be to show every tab's columns
  // without scrolling, when it can grow at most `mostWider` px wider; zero where it
  // already does. Columns that stay wider than that scroll sideways, and their scroll bar
  // takes height too.
  [[nodiscard]] QSize tabAreaShortfall(int mostWider) const;

  // The port picker shows `path` as the port of the next CONNECT (empty: any hub port).
  void showChosenPort(const QString& path);

  // TabHost: what the tabs ask of the window.
  void hubWork(HubWork work) override;
  void hubWorkCoalesced(const std::string& key, HubWork work) override;
  void onGui(std::function<void()> action) override;
  // For the plots and a recording.
  void publish(std::vector<Reading> batch) override { readings_.publish(std::move(batch)); }
  void onStopped(std::function<void()> action) override;
  void addressesChanged(std::vector<std::uint8_t> addresses) override;
  [[nodiscard]] std::string chosenPort() const override;
  [[nodiscard]] ReadingsHub& readings() { return readings_; }
  // The packets sent and received since the last call, for the traffic view.
  [[nodiscard]] std::vector<WireLine> takeTraffic() { return traffic_.take(); }
  // The diagnostic lines since the last call, for the log view: the exchange engine's
  // ("Invalid ChkSum: ...") and the console's own ("CONNECT failed: ...").
  [[nodiscard]] std::vector<std::string> takeLog() { return log_.take(); }

  void replaceJobs(Job refresh = nullptr) override;
  [[nodiscard]] std::size_t jobCount() const { return controller_->jobCount(); }

  void flashRequested(HubWork enterBootLoader,
                      std::function<void(const std::string&)> failed = nullptr) override;
  void flashFinished() override;
  [[nodiscard]] bool flashing() const { return controller_->flashing(); }

  // The handlers of the window's own buttons and of its close request. Esc in the main
  // window, and kEmergencyStopKey in any of the console's windows, is the E-STOP button.
  void on_connect_button_callback();
  void on_quit_button_callback();
  // The window's close request: hubs that may be live are stopped first (the E-STOP
  // routine, which ends on its own), then closed() is emitted.
  void close();
  // Ends the hub thread and closes the port at once: after closed(), or when the
  // console goes without its close request (nothing is sent to the hubs then).
  void joinThreads();

  [[nodiscard]] int moduleCount() const { return controller_->hubs().moduleCount(); }
  [[nodiscard]] const ConnectionInfo& hubs() const override { return controller_->hubs(); }
  [[nodiscard]] ConsoleController& controller() { return *controller_; }

 signals:
  // After CONNECT has built the columns of every tab.
  void connected();
  // After the E-STOP routine has put the window into its stopped state.
  void stopped();
  // CONNECT found no hub to talk to (the message box is open).
  void connectFailed();
  // After a flash has ended, well or not.
  void flashEnded();
  // How the exchanges with each hub went since CONNECT, by module number.
  void linkHealthChanged(const std::vector<nuv::HubLinkHealth>& health);
  // E-STOP, CONNECT or closing ended a recording.
  void recordingStopped();
  // Whether a hub self-test can start now.
  void selfTestAvailable(bool available);
  // The close request has been carried out: the hubs are stopped, the program may end.
  // `notStopped` names the hubs the closing stop could not confirm (empty when none).
  void closed(const QString& notStopped);

 private:
  // ConsoleView
  void show(const WindowState& state) override;
  void showNote(const std::string& note) override;
  void showAnswering(const std::vector<bool>& answering) override;
  void showLinkHealth(const std::vector<HubLinkHealth>& health) override;
  void showRecordingStopped() override { emit recordingStopped(); }
  void buildColumns(const ConnectionInfo& hubs) override;
  void reportConnectFailure(const std::string& text) override;
  void scheduleTick() override;
  void showStopped() override;
  void showSwitchedOff(int module, std::uint8_t motors, std::uint8_t servos) override;
  void closingFinished(const std::string& notStopped) override {
    emit closed(QString::fromStdString(notStopped));
  }
  void diagnose(const std::string& line) override;

  void buildWindow();
  // The port picker: the ports it lists and the one CONNECT opens.
  void pickPorts();
  void setTabsEnabled(bool enabled);

  QWidget* root;
  std::unique_ptr<HubSession> session_;
  ReadingsHub readings_;
  // Packets not yet shown: the traffic view takes them four times a second.
  Inbox<WireLine> traffic_{8000};
  // Diagnostic lines not yet shown, posted from either thread.
  Inbox<std::string> log_{1000};
  std::unique_ptr<HubRunner> runner_;
  std::unique_ptr<ConsoleController> controller_;
  std::vector<std::unique_ptr<TabContent>> tabContents_;
  QTimer tick_;
  // When the last tick began: the readouts it did not refresh are stale once it ends.
  std::optional<std::chrono::steady_clock::time_point> tickStartedAt_;

  QWidget* Main_window = nullptr;
  QLabel* Top_Banner = nullptr;
  QLabel* Connected_Label = nullptr;
  QLabel* Status_note = nullptr;
  PortPicker* Port_picker = nullptr;
  QPushButton* Connect_button = nullptr;
  QPushButton* Quit_button = nullptr;
  QTabWidget* Tab_frame = nullptr;
  std::vector<QWidget*> tabFrames_;
  bool channelTabsEnabled_ = true;
  // The tab to show again when the channel tabs are enabled again.
  int userTab_ = kMotorTab;
  bool movingTabs_ = false;  // the tab strip moves off the tabs being disabled
};

}  // namespace nuv::console
