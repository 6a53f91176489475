#include "console/app/Application.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMovie>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <iostream>

#include "console/app/ConsoleSettings.h"
#include "console/app/PortPicker.h"
#include "console/app/ResourceFiles.h"
#include "console/widgets/PanelWidgets.h"
#include "console/widgets/ReadoutAge.h"
#include "link/PacketLog.h"

namespace nuv::console {
namespace {

struct TabSpec {
  const char* caption;
  const char* frameName;
  bool paddedPage;  // tabs 0 to 2 pad the page, tabs 3 and 4 the inner frame
};
// A row's position is its index in Tab_frame, tabFrames_ and tabContents_, so the order here must
// agree with the TabIndex values.
constexpr TabSpec kTabs[] = {
    {"DC Motors", "DC_Motor_frame", true},     {"Servo Motors", "Servo_Motor_frame", true},
    {"I2C Devices", "I2C_Device_frame", true}, {"GPIO Control", "IO_tab", false},
    {"Firmware", "Firmware_tab", false},
};

// The widest the note beside the status may make the window.
constexpr int kNoteWidth = 420;

// Large and red, so it is found at a glance; pale while a stop means nothing. As tall as
// the banner beside it (`headerHeight`), so the tabs lose no height to it.
void styleAsEmergencyStop(QPushButton& button, int headerHeight) {
  QFont font = button.font();
  font.setBold(true);
  font.setPointSizeF(font.pointSizeF() * 1.3);
  button.setFont(font);
  button.setMinimumHeight(std::max(button.sizeHint().height(), headerHeight));
  button.setStyleSheet(
      "QPushButton#Quit_button { background-color: #c62828; color: white; border: 2px solid "
      "#7f0000; border-radius: 4px; padding: 4px 12px; }"
      "QPushButton#Quit_button:pressed { background-color: #8e0000; }"
      "QPushButton#Quit_button:disabled { background-color: #e8b4b4; color: #fff4f4; "
      "border-color: #d09090; }");
  // Never narrower than its caption in the larger font, however little room a dock leaves.
  button.setMinimumWidth(std::max(button.minimumWidth(), button.sizeHint().width()));
}

// Deletes every child widget and the layout of a frame that CONNECT refills.
void emptyFrame(QWidget* frame) {
  // findChildren returns a finished list, so deleting while looping is fine. Only direct children
  // are listed because each one deletes its own descendants; a recursive list would hold dangling
  // pointers.
  for (auto* child : frame->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    delete child;
  }
  // A widget accepts no second layout while it has one, so the old one must go before the frame is
  // refilled.
  delete frame->layout();
}

}  // namespace

Application::Application(QWidget* root_, std::unique_ptr<HubSession> session)
    : root(root_), session_(std::move(session)), tabContents_(std::size(kTabs)) {
  tick_.setSingleShot(true);
  buildWindow();
  // Every packet, for the traffic view; seconds since the console started.
  session_->commMod->setObserver(
      [this, start = std::chrono::steady_clock::now()](const LinkEvent& event) {
        const auto since = std::chrono::steady_clock::now() - start;
        traffic_.post(wireLineOf(event, std::chrono::duration<double>(since).count()));
      });
  // Diagnostic lines stay on standard output and go to the log view too.
  session_->commMod->setDiagnostics([this](const std::string& line) {
    std::cout << line << std::endl;
    log_.post(line);
  });
  runner_ = threadedHubRunner(*session_);
  controller_ = std::make_unique<ConsoleController>(
      static_cast<ConsoleView&>(*this), *runner_,
      [this](std::function<void()> action) { onGui(std::move(action)); }, readings_);
  connect(&tick_, &QTimer::timeout, this, [this] {
    tickStartedAt_ = ReadoutClock::now();
    controller_->tick();
  });
  pickPorts();
}

void Application::pickPorts() {
  if (const auto& fixed = session_->commMod->fixedPort()) {
    Port_picker->choose(QString::fromStdString(*fixed));
  } else {
    Port_picker->setRemembered(lastHubPort());
  }
  Port_picker->wantsPorts = [this] {
    hubWork([this](HubSession& session) {
      std::vector<comPort> ports;
      try {
        ports = session.commMod->listPorts();
      } catch (const std::exception& error) {
        diagnose(std::string("Listing the hub ports failed: ") + error.what());
      }
      onGui([this, ports] { Port_picker->showPorts(ports); });
    });
  };
  connect(Port_picker, &QComboBox::currentIndexChanged, this, [this] {
    hubWork([path = Port_picker->chosenPort().toStdString()](HubSession& session) {
      if (path.empty()) {
        session.commMod->clearFixedPort();
      } else {
        session.commMod->setFixedPort(path);
      }
    });
  });
  // The port of every CONNECT that found hubs is the one offered first next time.
  connect(this, &Application::connected, this, [this] {
    hubWork([this](HubSession& session) {
      onGui([this, port = QString::fromStdString(session.commMod->portName())] {
        rememberHubPort(port);
      });
    });
  });
  // The remembered port is chosen at start-up if it is found.
  Port_picker->wantsPorts();
}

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
  if (banner->isValid()) {
    Top_Banner->setMovie(banner);
    banner->start();
  }
  Connected_Label = new QLabel(kDisconnected, Main_window);
  Connected_Label->setObjectName("Connected_Label");
  // Beside the status: what E-STOP could not confirm, so nobody takes a live hub for dead.
  Status_note = new QLabel(Main_window);
  Status_note->setObjectName("Status_note");
  Status_note->setWordWrap(true);
  Status_note->setMaximumWidth(kNoteWidth);
  Status_note->setStyleSheet("color: #b00000; font-weight: bold;");
  Status_note->hide();
  Port_picker = new PortPicker(Main_window);
  auto* header = new QHBoxLayout;
  header->addWidget(Top_Banner, 0, Qt::AlignLeft);
  header->addStretch(1);
  header->addWidget(Status_note, 0, Qt::AlignRight);
  // The port above the status, both within the banner's height: the header leaves the
  // more room for a dock beside the tabs.
  auto* portAndStatus = new QVBoxLayout;
  portAndStatus->setSpacing(2);
  portAndStatus->addWidget(Port_picker, 0, Qt::AlignRight);
  portAndStatus->addWidget(Connected_Label, 0, Qt::AlignRight);
  header->addLayout(portAndStatus);
  grid->addLayout(header, 0, 0);

  Connect_button = new QPushButton("CONNECT", Main_window);
  Connect_button->setObjectName("Connect_button");
  Connect_button->setMinimumWidth(charactersWide(*Connect_button, 10));
  Quit_button = new QPushButton("E-STOP", Main_window);
  Quit_button->setObjectName("Quit_button");
  Quit_button->setMinimumWidth(charactersWide(*Quit_button, 7));
  Quit_button->setToolTip(QString("Disable every motor and servo of every hub (Esc in this "
                                  "window; %1 in any of the console's windows, dialogs "
                                  "included)")
                              .arg(QKeySequence(kEmergencyStopKey).toString()));
  styleAsEmergencyStop(*Quit_button, Top_Banner->sizeHint().height());
  // Esc in the main window, whatever has the focus there: a slider, an entry, the tab strip.
  // A dialog's Esc closes the dialog.
  auto* escapeKey = new QShortcut(QKeySequence(Qt::Key_Escape), root);
  escapeKey->setObjectName("Escape_stop_key");
  escapeKey->setContext(Qt::WindowShortcut);
  // The one key that is E-STOP in every window of the console, dialogs included.
  auto* emergencyKey = new QShortcut(QKeySequence(kEmergencyStopKey), root);
  emergencyKey->setObjectName("Emergency_stop_key");
  emergencyKey->setContext(Qt::ApplicationShortcut);
  for (auto* key : {escapeKey, emergencyKey}) {
    connect(key, &QShortcut::activated, this, [this] {
      if (Quit_button->isEnabled()) on_quit_button_callback();
    });
  }
  grid->addWidget(Connect_button, 0, 1);
  grid->addWidget(Quit_button, 0, 2);
  connect(Connect_button, &QPushButton::clicked, this, &Application::on_connect_button_callback);
  connect(Quit_button, &QPushButton::clicked, this, &Application::on_quit_button_callback);

  Tab_frame = new QTabWidget(Main_window);
  Tab_frame->setObjectName("Tab_frame");
  for (const auto& tab : kTabs) {
    // The columns of several hubs may not fit the screen: the page scrolls instead of
    // widening the window, so E-STOP stays in sight.
    auto* page = new QScrollArea;
    page->setWidgetResizable(true);
    page->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    auto* pageLayout = new QVBoxLayout(content);
    auto* frame = new QWidget(content);
    frame->setObjectName(tab.frameName);
    if (tab.paddedPage) {
      pageLayout->setContentsMargins(2, 6, 2, 6);
    } else {
      pageLayout->setContentsMargins(0, 0, 0, 0);
      frame->setContentsMargins(2, 6, 2, 6);
    }
    pageLayout->addWidget(frame);
    page->setWidget(content);
    Tab_frame->addTab(page, tab.caption);
    tabFrames_.push_back(frame);
  }
  // A tab the user picks while the channel tabs rest is the one they come back to.
  connect(Tab_frame, &QTabWidget::currentChanged, this, [this](int tab) {
    if (!channelTabsEnabled_ && !movingTabs_) userTab_ = tab;
  });
  grid->addWidget(Tab_frame, 1, 0, 1, 3);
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

void Application::setTabContent(TabIndex tab, std::unique_ptr<TabContent> content) {
  // at() throws std::out_of_range for an index beyond the table; content set earlier for the tab
  // is destroyed.
  tabContents_.at(tab) = std::move(content);
}

QWidget* Application::tabFrame(TabIndex tab) const { return tabFrames_.at(tab); }

QSize Application::tabAreaShortfall(int mostWider) const {
  // Every page has the size of the one shown, its scroll bars aside.
  const auto* shown = static_cast<QScrollArea*>(Tab_frame->currentWidget());
  const QSize room = shown->maximumViewportSize();
  const int scrollBar = shown->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, shown);
  QSize wanted(0, 0);
  for (int tab = 0; tab < Tab_frame->count(); ++tab) {
    const QWidget* content = static_cast<QScrollArea*>(Tab_frame->widget(tab))->widget();
    QSize page = content->sizeHint();
    if (content->minimumSizeHint().width() > room.width() + mostWider) page.rheight() += scrollBar;
    wanted = wanted.expandedTo(page);
  }
  return (wanted - room).expandedTo(QSize(0, 0));
}

void Application::showChosenPort(const QString& path) { Port_picker->choose(path); }

std::string Application::chosenPort() const { return Port_picker->chosenPort().toStdString(); }

void Application::hubWork(HubWork work) { controller_->command(std::move(work)); }

void Application::hubWorkCoalesced(const std::string& key, HubWork work) {
  controller_->commandCoalesced(key, std::move(work));
}

void Application::onGui(std::function<void()> action) {
  // The queued connection makes the action run later in this object's thread, even if the caller
  // is already there, so callers must not expect it to be done on return. Actions still queued
  // when this object is destroyed are discarded.
  QMetaObject::invokeMethod(this, std::move(action), Qt::QueuedConnection);
}

void Application::replaceJobs(Job refresh) { controller_->replaceJobs(std::move(refresh)); }

void Application::onStopped(std::function<void()> action) {
  connect(this, &Application::stopped, this, std::move(action));
}

void Application::addressesChanged(std::vector<std::uint8_t> addresses) {
  controller_->addressesChanged(std::move(addresses));
}

void Application::flashRequested(HubWork enterBootLoader,
                                 std::function<void(const std::string&)> failed) {
  controller_->flashRequested(std::move(enterBootLoader), std::move(failed));
}

void Application::flashFinished() {
  // The controller is told first, so slots connected to flashEnded run after it has handled the
  // end of the flash.
  controller_->flashFinished();
  emit flashEnded();
}

void Application::diagnose(const std::string& line) { session_->commMod->diagnose(line); }

void Application::on_connect_button_callback() { controller_->connectClicked(); }

void Application::on_quit_button_callback() { controller_->emergencyStopClicked(); }

void Application::close() {
  // No further tick may reach the controller once it starts closing. The runner and the port stay
  // until joinThreads().
  tick_.stop();
  controller_->close();
}

void Application::joinThreads() {
  // A null runner_ marks the teardown as done, so calling this explicitly and again from the
  // destructor is harmless.
  if (!runner_) return;
  tick_.stop();
  // The order matters: the controller uses the runner and the runner uses the session, so the
  // controller shuts down first, then the runner is destroyed, and only then is the port closed.
  // The controller must be given no work after this.
  controller_->shutDownNow();
  runner_.reset();
  session_->commMod->closeActivePort();
}

void Application::show(const WindowState& state) {
  Connected_Label->setText(QString::fromStdString(state.status));
  Quit_button->setEnabled(state.emergencyStopEnabled);
  Connect_button->setEnabled(state.connectEnabled);
  setTabsEnabled(state.channelTabsEnabled);
  emit selfTestAvailable(state.selfTestEnabled);
}

void Application::showSwitchedOff(int module, std::uint8_t motors, std::uint8_t servos) {
  for (const auto& content : tabContents_) {
    // Entries stay null until setTabContent() fills them, so each loop over tabContents_ has to
    // skip the empty ones.
    if (content) content->showSwitchedOff(module, motors, servos);
  }
}

void Application::showNote(const std::string& note) {
  Status_note->setText(QString::fromStdString(note));
  // An empty note hides the label, which is how a warning is taken back.
  Status_note->setVisible(!note.empty());
}

void Application::showAnswering(const std::vector<bool>& answering) {
  for (const auto& content : tabContents_) {
    if (content) content->showAnswering(answering);
  }
}

void Application::showLinkHealth(const std::vector<HubLinkHealth>& health) {
  emit linkHealthChanged(health);
}

void Application::buildColumns(const ConnectionInfo& hubs) {
  for (std::size_t tab = 0; tab < tabContents_.size(); ++tab) {
    if (!tabContents_[tab]) continue;
    // Every connect rebuilds the columns, so the old ones are removed first. The firmware frame is
    // left as it is, and its content's build() must cope with being called on a frame it has
    // already filled.
    if (tab != kFirmwareTab) emptyFrame(tabFrames_[tab]);
    tabContents_[tab]->build(tabFrames_[tab], hubs);
    // The page measures the new columns, and scrolls where they do not fit.
    tabFrames_[tab]->updateGeometry();
    static_cast<QScrollArea*>(Tab_frame->widget(static_cast<int>(tab)))->setWidgetResizable(true);
  }
  // Emitted after the loop, so listeners find the columns of every tab in place.
  emit connected();
}

void Application::reportConnectFailure(const std::string& text) {
  auto* box = new QMessageBox(QMessageBox::Information, "NUV Hub Interface",
                              QString::fromStdString(text), QMessageBox::Ok, root);
  box->setObjectName("Connect_failure");
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
  emit connectFailed();
}

void Application::scheduleTick() {
  // A tick has ended (or CONNECT built fresh panels): what it did not refresh is stale.
  if (tickStartedAt_) markStaleReadouts(*Tab_frame, *tickStartedAt_);
  tick_.start(kTickMilliseconds);
}

void Application::showStopped() {
  // Nothing is read any more until the next CONNECT.
  markStaleReadouts(*Tab_frame, ReadoutClock::now());
  emit stopped();
}

void Application::setTabsEnabled(bool enabled) {
  if (enabled == channelTabsEnabled_) return;
  channelTabsEnabled_ = enabled;
  // The tab strip moves off a tab it disables; the user's tab comes back with the tabs.
  if (!enabled) userTab_ = Tab_frame->currentIndex();
  movingTabs_ = true;
  for (int tab = kMotorTab; tab <= kGpioTab; ++tab) Tab_frame->setTabEnabled(tab, enabled);
  movingTabs_ = false;
  if (enabled) Tab_frame->setCurrentIndex(userTab_);
}

}  // namespace nuv::console
