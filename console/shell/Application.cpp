/*
 * Builds the main window and runs the traffic with the hubs behind it. Button handlers and the
 * tick start on the GUI thread, post work to the hub worker, and hand results back through
 * onGui(), so widgets, hubs_ and the job list are touched on the GUI thread. CONNECT discovers the
 * hubs, refills the tabs and arms the tick; each tick runs a copy of the job list, keep-alive
 * first, and arms the next one when done. E-STOP, pressed or caused by a serial fault during a
 * keep-alive, empties the list and closes the port.
 */
#include "console/shell/Application.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMovie>
#include <QPushButton>
#include <QTabWidget>
#include <QWidget>
#include <iostream>

#include "console/shell/ResourceFiles.h"
#include "console/widgets/PanelWidgets.h"
#include "device/NUVModule.h"
#include "link/LinkError.h"

namespace nuv::console {
namespace {

constexpr const char* kConnected = "Connected";
constexpr const char* kDisconnected = "Disconnected";

struct TabSpec {
  const char* caption;
  const char* frameName;
  bool paddedPage;  // tabs 0 to 2 pad the page, tabs 3 and 4 the inner frame
};
// The order must match TabIndex: tabFrames_ is filled in this order and indexed by that enum, and
// tabContents_ takes its size from here.
constexpr TabSpec kTabs[] = {
    {"DC Motors", "DC_Motor_frame", true},     {"Servo Motors", "Servo_Motor_frame", true},
    {"I2C Devices", "I2C_Device_frame", true}, {"GPIO Control", "IO_tab", false},
    {"Firmware", "Firmware_tab", false},
};

// Deletes every child widget and the layout of a frame that CONNECT refills.
void emptyFrame(QWidget* frame) {
  // Direct children are enough, since each takes its own descendants with it. findChildren returns
  // a separate list, so deleting while looping does not disturb it.
  for (auto* child : frame->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    delete child;
  }
  // A widget that still has a layout refuses a new one, so the old one must go before build()
  // runs.
  delete frame->layout();
}

// For silent = {(1, 3), (2, 5)} this gives "No answer from module 1 (address 3), module 2 (address
// 5)". The caller passes at least one pair.
std::string silentHubsText(const std::vector<std::pair<int, int>>& silent) {
  std::string text = "No answer from";
  for (std::size_t k = 0; k < silent.size(); ++k) {
    text += (k == 0 ? " module " : ", module ") + std::to_string(silent[k].first) + " (address " +
            std::to_string(silent[k].second) + ")";
  }
  return text;
}

}  // namespace

// The worker refers to the session's commMod, so session_ has to be initialised first, which the
// order of the members ensures.
Application::Application(QWidget* root_, std::unique_ptr<HubSession> session)
    : root(root_),
      session_(std::move(session)),
      worker_(std::make_unique<HubWorker>(*session_->commMod)),
      tabContents_(std::size(kTabs)) {
  // Single shot: the next tick is armed when the previous one has finished, so a slow hub cannot
  // make ticks pile up in the queue.
  tick_.setSingleShot(true);
  connect(&tick_, &QTimer::timeout, this, &Application::every_second);
  buildWindow();
}

// The hub I/O thread must end before the members go, because its queued work uses `this` and the
// session.
Application::~Application() { joinThreads(); }

void Application::buildWindow() {
  Main_window = new QWidget(root);
  Main_window->setObjectName("Main_window");
  auto* rootLayout = new QHBoxLayout(root);
  rootLayout->setContentsMargins(0, 0, 0, 0);
  rootLayout->addWidget(Main_window);

  auto* grid = new QGridLayout(Main_window);
  Top_Banner = new QLabel(Main_window);
  Top_Banner->setObjectName("Top_Banner");
  const QString bannerFile =
      firstExistingFile({"resource/banner.gif", installedResourcePath("banner.gif")});
  auto* banner = new QMovie(bannerFile, QByteArray(), Top_Banner);
  // Without a readable banner file the label simply stays empty.
  if (banner->isValid()) {
    Top_Banner->setMovie(banner);
    banner->start();
  }
  Connected_Label = new QLabel(kDisconnected, Main_window);
  Connected_Label->setObjectName("Connected_Label");
  auto* header = new QHBoxLayout;
  header->addWidget(Top_Banner, 0, Qt::AlignLeft);
  header->addStretch(1);
  header->addWidget(Connected_Label, 0, Qt::AlignRight);
  grid->addLayout(header, 0, 0);

  Connect_button = new QPushButton("CONNECT", Main_window);
  Connect_button->setObjectName("Connect_button");
  Connect_button->setMinimumWidth(charactersWide(*Connect_button, 10));
  Quit_button = new QPushButton("E-STOP", Main_window);
  Quit_button->setObjectName("Quit_button");
  Quit_button->setMinimumWidth(charactersWide(*Quit_button, 7));
  grid->addWidget(Connect_button, 0, 1);
  grid->addWidget(Quit_button, 0, 2);
  connect(Connect_button, &QPushButton::clicked, this, &Application::on_connect_button_callback);
  connect(Quit_button, &QPushButton::clicked, this, &Application::on_quit_button_callback);

  Tab_frame = new QTabWidget(Main_window);
  Tab_frame->setObjectName("Tab_frame");
  for (const auto& tab : kTabs) {
    auto* page = new QWidget;
    auto* pageLayout = new QVBoxLayout(page);
    auto* frame = new QWidget(page);
    frame->setObjectName(tab.frameName);
    if (tab.paddedPage) {
      pageLayout->setContentsMargins(2, 6, 2, 6);
    } else {
      pageLayout->setContentsMargins(0, 0, 0, 0);
      frame->setContentsMargins(2, 6, 2, 6);
    }
    pageLayout->addWidget(frame);
    Tab_frame->addTab(page, tab.caption);
    tabFrames_.push_back(frame);
  }
  grid->addWidget(Tab_frame, 1, 0, 1, 3);
  // An empty alignment lets these three fill their cells; the tabs span all three columns of row
  // 1, which takes the spare height.
  for (auto* widget : std::initializer_list<QWidget*>{Connect_button, Quit_button, Tab_frame}) {
    grid->setAlignment(widget, Qt::Alignment());
  }
  grid->setContentsMargins(5, 5, 5, 5);
  grid->setColumnStretch(0, 1);
  grid->setColumnMinimumWidth(0, 350);
  grid->setColumnMinimumWidth(1, 80);
  grid->setColumnMinimumWidth(2, 20);
  grid->setRowMinimumHeight(1, 600);
  grid->setRowStretch(1, 1);
}

// An index outside the tabs throws std::out_of_range. A tab left without content is skipped by
// CONNECT.
void Application::setTabContent(TabIndex tab, std::unique_ptr<TabContent> content) {
  tabContents_.at(tab) = std::move(content);
}

QWidget* Application::tabFrame(TabIndex tab) const { return tabFrames_.at(tab); }

// After joinThreads() there is no worker and the work is dropped silently.
void Application::hubWork(HubWork work) {
  if (!worker_) return;
  worker_->post([this, work = std::move(work)] { work(*session_); });
}

void Application::hubWorkCoalesced(const std::string& key, HubWork work) {
  if (!worker_) return;
  worker_->postCoalesced(key, [this, work = std::move(work)] { work(*session_); });
}

// Queued even when called from the GUI thread, so the action runs after the current handler
// returns. Actions run in the order they were posted, and those still pending when this object is
// destroyed are discarded.
void Application::onGui(std::function<void()> action) {
  QMetaObject::invokeMethod(this, std::move(action), Qt::QueuedConnection);
}

// The keep-alive goes first so that a link fault found by it ends the tick before the refresh job
// runs. A tick under way holds its own copy of the list, so the new one counts from the next tick.
void Application::replaceJobs(Job refresh) {
  std::vector<Job> jobs{[this](HubSession& session) { send_all_KA(session); }};
  if (refresh) jobs.push_back(std::move(refresh));
  repetitiveFunctions = std::move(jobs);
}

void Application::setConnectEnabled(bool enabled) { Connect_button->setEnabled(enabled); }

void Application::on_connect_button_callback() {
  if (connecting_) return;  // one discovery at a time
  connecting_ = true;
  hubWork([this](HubSession& session) {
    session.commMod->openActivePort();
    // The old modules are dropped even if the port does not open; the address list then stays
    // empty and the user gets the "No hub answered" box.
    session.NUVModules.clear();
    ConnectionInfo info;
    if (session.commMod->isOpen()) {
      session.NUVModules = discovery(*session.commMod);
      for (const auto& module : session.NUVModules) info.addresses.push_back(module->getAddress());
      if (!session.NUVModules.empty()) {
        // The version comes from the first hub. Failing to read it is logged and does not undo the
        // connection.
        try {
          info.firmwareVersion = session.NUVModules.front()->getVersionString();
        } catch (const LinkError& error) {
          std::cout << "Could not read the firmware version: " << error.what() << std::endl;
        }
      }
    }
    onGui([this, info = std::move(info)]() mutable {
      // Cleared here and not in the hub work, because connecting_ is read and written on the GUI
      // thread.
      connecting_ = false;
      if (info.addresses.empty()) {
        std::cout << "CONNECT: no hub answered" << std::endl;
        auto* box = new QMessageBox(QMessageBox::Information, "NUV Hub Interface",
                                    "No hub answered. Check the cable and the hub's power, "
                                    "then press CONNECT again.",
                                    QMessageBox::Ok, root);
        box->setAttribute(Qt::WA_DeleteOnClose);
        // open() returns at once, unlike exec(), so the rest of the window keeps working while the
        // box is shown.
        box->open();
        return;
      }
      buildColumns(std::move(info));
    });
  });
}

void Application::buildColumns(ConnectionInfo info) {
  hubs_ = std::move(info);
  // A repeated CONNECT starts over: one keep-alive job, fresh panels, one tick.
  replaceJobs();
  Quit_button->setEnabled(true);
  setTabsEnabled(true);
  for (std::size_t tab = 0; tab < tabContents_.size(); ++tab) {
    if (!tabContents_[tab]) continue;
    // The firmware tab's frame is not emptied, so its build() may find the widgets of an earlier
    // CONNECT in it.
    if (tab != kFirmwareTab) emptyFrame(tabFrames_[tab]);
    tabContents_[tab]->build(tabFrames_[tab], hubs_);
  }
  armTick();
  emit connected();
}

// Does nothing while a tick is waiting or its work is still running, so repeated calls neither
// postpone a tick nor start a second chain of them.
void Application::armTick() {
  if (!tick_.isActive() && !tickRunning_) tick_.start(kTickMilliseconds);
}

void Application::every_second() {
  // With no jobs, as after E-STOP, the timer keeps going but posts nothing to the hubs.
  if (repetitiveFunctions.empty() || !worker_) {
    armTick();
    return;
  }
  tickRunning_ = true;
  // The list is copied because it belongs to the GUI thread, which may replace it while these jobs
  // run.
  hubWork([this, jobs = repetitiveFunctions](HubSession& session) {
    const unsigned stops = stopCount_;
    for (const auto& job : jobs) {
      // A keep-alive that ran the E-STOP routine ends this tick's work.
      if (stopCount_ != stops) break;
      // Caught per job, so one failing job does not keep the next from running or the next tick
      // from being armed.
      try {
        job(session);
      } catch (const std::exception& error) {
        std::cout << "Refresh failed: " << error.what() << std::endl;
      }
    }
    onGui([this] {
      tickRunning_ = false;
      armTick();
    });
  });
}

// A serial fault concerns the shared port, so it stops all hubs at once and skips the remaining
// modules. Silence concerns one hub: it is noted and the loop goes on, so the label can name every
// silent module of the round.
bool Application::send_all_KA(HubSession& session) {
  std::vector<std::pair<int, int>> silent;
  for (std::size_t m = 0; m < session.NUVModules.size(); ++m) {
    Module& module = *session.NUVModules[m];
    const auto result = module.sendKA();
    if (result.isSerialFault()) {
      stopHubs(session);
      onGui([this] { showStopped(); });
      return false;
    }
    if (result.isSilence()) silent.emplace_back(static_cast<int>(m), module.getAddress());
    try {
      module.getStatus();
    } catch (const LinkError&) {
      // The status is not shown; a silent hub is reported by its keep-alive.
    }
  }
  onGui([this, text = silent.empty() ? std::string(kConnected) : silentHubsText(silent)] {
    // E-STOP may have been pressed while this text was on its way; the disabled button shows that,
    // and the label then keeps "Disconnected".
    if (Quit_button->isEnabled()) Connected_Label->setText(QString::fromStdString(text));
  });
  return true;
}

void Application::stopHubs(HubSession& session) {
  // The kill switches need the port, so they come before it is closed. The changed count then
  // tells a running tick to skip its remaining jobs.
  for (const auto& module : session.NUVModules) module->killSwitch();
  session.commMod->closeActivePort();
  ++stopCount_;
}

void Application::on_quit_button_callback() {
  // The window changes first, without waiting for the hubs; the cleared job list keeps later ticks
  // from sending anything.
  showStopped();
  if (!worker_) return;
  worker_->emergencyStop([this] {
    stopHubs(*session_);
    onGui([this] {
      // The stop dropped whatever was queued, a tick's work included.
      tickRunning_ = false;
      if (!hubs_.addresses.empty()) armTick();
    });
  });
}

void Application::showStopped() {
  repetitiveFunctions.clear();
  Quit_button->setEnabled(false);
  Connected_Label->setText(kDisconnected);
  setTabsEnabled(false);
  emit stopped();
}

void Application::setTabsEnabled(bool enabled) {
  // The firmware tab lies outside this range and stays usable after E-STOP.
  for (int tab = kMotorTab; tab <= kGpioTab; ++tab) Tab_frame->setTabEnabled(tab, enabled);
}

// May be called twice, by the close request and then by the destructor: the second call finds no
// worker and returns. The port is closed after the thread has ended, so no hub work can still be
// using it.
void Application::joinThreads() {
  repetitiveFunctions.clear();
  tick_.stop();
  if (!worker_) return;
  worker_->cancelAll();
  worker_.reset();  // joins the hub I/O thread; nothing is sent to the hubs
  session_->commMod->closeActivePort();
}

}  // namespace nuv::console
