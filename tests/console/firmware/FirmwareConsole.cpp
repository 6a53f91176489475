/*
 * Works the firmware tab the way a user would, by pressing its buttons and reading its texts and
 * message boxes. useBridge() puts in a tab built on the given bridge and flasher directories, so
 * it comes before choose() and flash(). The path passed to choose() reaches that tab through a
 * callback that stands in for a file dialog.
 */
#include "tests/console/firmware/FirmwareConsole.h"

#include <QEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <thread>

#include "console/firmware/FirmwareTab.h"

namespace nuv::console::test {

FirmwareConsole::FirmwareConsole(QStringList flasherDirectories, std::vector<sim::HubConfig> hubs,
                                 std::optional<NUVComPorts::PortSource> ports)
    : ConsoleFixture(std::move(hubs), std::move(ports)),
      flasherDirectories_(std::move(flasherDirectories)) {}

void FirmwareConsole::useBridge(std::shared_ptr<FtdiAccess> bridge, Pause pause) {
  // Without a pause of the caller's own, the waits take real time.
  if (!pause) pause = [](std::chrono::milliseconds wait) { std::this_thread::sleep_for(wait); };
  FlashTools tools{
      std::move(bridge),
      flasherDirectories_,
      [this](QWidget*) { return chosen_; },
      std::move(pause),
  };
  app().setTabContent(Application::kFirmwareTab,
                      std::make_unique<FirmwareTab>(app(), std::move(tools)));
}

void FirmwareConsole::choose(const QString& path) {
  // Set before the click, because click() runs the button's handlers at once and they may ask for
  // the path.
  chosen_ = path;
  button("Choose_button").click();
}

namespace {

// Sees whether a widget was disabled while it watched.
class DisabledWatch : public QObject {
 public:
  explicit DisabledWatch(QWidget& widget) : widget_(widget) {
    // The filter only sees later changes, so a widget that is already off is noted here.
    sawDisabled = !widget.isEnabled();
    widget.installEventFilter(this);
  }
  ~DisabledWatch() override { widget_.removeEventFilter(this); }
  bool eventFilter(QObject* /*watched*/, QEvent* event) override {
    if (event->type() == QEvent::EnabledChange && !widget_.isEnabled()) sawDisabled = true;
    // Lets the event go on to the widget.
    return false;
  }
  bool sawDisabled = false;

 private:
  QWidget& widget_;
};

}  // namespace

bool FirmwareConsole::flash() {
  QPushButton& flashButton = button("Flash_button");
  // Watches from before the click, since the button may go off and on again before the wait below
  // ends.
  const DisabledWatch connectWatch(button("Connect_button"));
  flashButton.click();
  // The condition is tested straight away, so this relies on the click itself turning the button
  // off. False means it was still off after 30 seconds.
  const bool ended = QTest::qWaitFor([&flashButton] { return flashButton.isEnabled(); }, 30000);
  connectOffDuringFlash_ = connectWatch.sawDisabled;
  return ended;
}

QPushButton& FirmwareConsole::button(const QString& name) const { return *find<QPushButton>(name); }

QString FirmwareConsole::statusText() const {
  return find<QPlainTextEdit>("warning_block")->toPlainText();
}

QString FirmwareConsole::versionText() const { return find<QLabel>("firmware_label")->text(); }

QStringList FirmwareConsole::messageBoxes() const {
  QStringList boxes;
  for (const auto* box : findAll<QMessageBox>(QString())) {
    if (box->isVisible()) boxes << box->windowTitle() + ": " + box->text();
  }
  return boxes;
}

void FirmwareConsole::closeMessageBoxes() {
  for (auto* box : findAll<QMessageBox>(QString())) box->close();
}

bool FirmwareConsole::stopped() const {
  return !find<QPushButton>("Quit_button")->isEnabled() &&
         find<QLabel>("Connected_Label")->text() == "Disconnected";
}

}  // namespace nuv::console::test
