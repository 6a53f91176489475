// Renders the motor tab with two and with four simulated hubs, alone and beside each dock,
// then every tab (the I2C tab beside the Traffic dock too), readouts gone stale, motors in
// velocity and position mode, a self-test, the
// Settings dock and the window after E-STOP, connected to the simulated hubs and showing live
// values, to PNG files: nuv-console-screenshots OUTPUT_DIR The window takes the size it gives
// itself on the screen it runs on (scripts/screenshots: an offscreen screen of 1280×800).

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QEventLoop>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <functional>

#include "console/app/MainWindow.h"
#include "console/app/SimulatedHubs.h"
#include "console/app/Tabs.h"
#include "console/docks/SettingsDock.h"
#include "console/selftest/SelfTestDialog.h"

namespace {

using nuv::console::Application;
using nuv::console::MainWindow;

void wait(int milliseconds) {
  QEventLoop loop;
  QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
  loop.exec();
}

// Waits until `done` holds, at most `milliseconds`.
bool waitFor(const std::function<bool()>& done, int milliseconds) {
  for (int waited = 0; waited < milliseconds; waited += 50) {
    if (done()) return true;
    wait(50);
  }
  return done();
}

template <class Widget>
Widget* nth(QWidget& root, const char* name, int index) {
  const auto all = root.findChildren<Widget*>(name);
  return index < all.size() ? all[index] : nullptr;
}

// The widget called `name` inside the first labelled frame titled `title`.
template <class Widget>
Widget* inPanel(QWidget& root, const QString& title, const char* name) {
  for (auto* pack : root.findChildren<QGroupBox*>()) {
    if (pack->title() == title) return pack->findChild<Widget*>(name);
  }
  return nullptr;
}

bool save(MainWindow& window, QTabWidget& tabs, int tab, const QString& path) {
  tabs.setCurrentIndex(tab);
  wait(300);
  const bool saved = window.grab().save(path);
  std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
  return saved;
}

// A console window on its own simulated chain of `hubs` hubs, connected.
struct Console {
  explicit Console(int hubs)
      : chain(std::make_unique<nuv::sim::SimulatedChain>(nuv::console::simulatedHubs(hubs))),
        window(std::make_unique<nuv::console::HubSession>(std::make_unique<nuv::NUVcomm>(
            nullptr, nuv::NUVComPorts(nuv::console::portsWithSimulatedHubs(*chain))))) {
    installTabs(window.application());
    // Closing one window must not end the event loops that wait for the next.
    window.endProgram = [] {};
    window.show();
  }
  // CONNECT; false when the hubs did not answer.
  bool connect() {
    auto* status = window.findChild<QLabel*>("Connected_Label");
    window.findChild<QPushButton*>("Connect_button")->click();
    if (waitFor([&] { return status->text() == "Connected"; }, 15000)) return true;
    std::fprintf(stderr, "the console did not connect to the simulated hubs\n");
    return false;
  }

  std::unique_ptr<nuv::sim::SimulatedChain> chain;
  MainWindow window;
};

// The motor tab of `hubs` hubs alone and beside each dock, a motor of each hub running.
bool renderBesideDocks(const QDir& out, int hubs) {
  Console console(hubs);
  if (!console.connect()) return false;
  auto& window = console.window;
  auto* tabs = window.findChild<QTabWidget*>("Tab_frame");
  const auto sliders = window.findChildren<QSlider*>("Speed_slider");
  for (int m = 0; m < hubs; ++m) sliders[m * 4]->setValue(8000 * (m + 1));
  const QString name = QString("hubs%1").arg(hubs);
  bool ok = save(window, *tabs, Application::kMotorTab, out.filePath(name + ".png"));
  for (const char* dock : {"Plots", "Traffic"}) {
    auto* toggle = window.findChild<QAction*>(QString(dock) + "_dock_action");
    toggle->trigger();
    wait(dock == QString("Plots") ? 8000 : 1500);  // some seconds of the motor drawn
    ok &= save(window, *tabs, Application::kMotorTab,
               out.filePath(name + "-" + QString(dock).toLower() + ".png"));
    toggle->trigger();
  }
  window.close();
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication qt(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: nuv-console-screenshots OUTPUT_DIR\n");
    return 2;
  }
  const QDir out(argv[1]);
  if (!out.exists() && !QDir().mkpath(out.path())) return 1;

  bool ok = renderBesideDocks(out, 2) && renderBesideDocks(out, 4);

  Console console(2);
  if (!console.connect()) return 1;
  auto& window = console.window;
  auto* tabs = window.findChild<QTabWidget*>("Tab_frame");

  // I2C first: bring up the three sensors of hub 0, read its IMU, then poll the distance.
  for (int bus = 1; bus <= 3; ++bus) {
    auto* init =
        inPanel<QPushButton>(window, QString("Module: 0 I2C Bus: %1").arg(bus), "Config_button");
    init->click();
    waitFor([&] { return init->text() == "INIT"; }, 10000);
  }
  // Each reading stays shown once the next POLL takes the refresh: the Zent's and the
  // Kiro's five values, the IMU, then the distance, live.
  for (int bus : {2, 3}) {
    inPanel<QPushButton>(window, QString("Module: 0 I2C Bus: %1").arg(bus), "Poll_button")->click();
    wait(1200);
  }
  inPanel<QPushButton>(window, "IMU", "Poll_button")->click();  // hub 0's IMU comes first
  wait(1200);
  inPanel<QPushButton>(window, "Module: 0 I2C Bus: 1", "Poll_button")->click();
  wait(1500);
  ok &= save(window, *tabs, Application::kI2CTab, out.filePath("i2c.png"));
  // Beside the Traffic dock the readouts still show whole; the page scrolls sideways.
  auto* traffic = window.findChild<QAction*>("Traffic_dock_action");
  traffic->trigger();
  wait(1500);
  ok &= save(window, *tabs, Application::kI2CTab, out.filePath("i2c-traffic.png"));
  traffic->trigger();

  inPanel<QPushButton>(window, "Analog Inputs Module: 0", "Button_1")->click();
  wait(1500);
  ok &= save(window, *tabs, Application::kGpioTab, out.filePath("gpio.png"));

  nth<QSlider>(window, "Speed_slider_0", 0)->setValue(1000);
  nth<QSlider>(window, "Speed_slider_1", 1)->setValue(2200);
  ok &= save(window, *tabs, Application::kServoTab, out.filePath("servos.png"));

  nth<QSlider>(window, "Speed_slider", 0)->setValue(16000);
  wait(1500);
  ok &= save(window, *tabs, Application::kMotorTab, out.filePath("motors.png"));

  // An analog POLL takes the one refresh: the motor's readout goes stale, faded.
  inPanel<QPushButton>(window, "Analog Inputs Module: 0", "Button_1")->click();
  wait(1500);
  ok &= save(window, *tabs, Application::kMotorTab, out.filePath("stale.png"));

  // The modes: motor 1 of hub 0 at a target velocity, motor 2 moved to a position.
  const auto chooseMode = [&](const QString& panel, int mode, const QString& target) {
    auto* choice = inPanel<QComboBox>(window, panel, "Mode_choice");
    choice->setCurrentIndex(mode);
    emit choice->activated(mode);
    auto* values = inPanel<QLabel>(window, panel, "Target_values");
    waitFor([&] { return values->text() == "Motor off"; }, 10000);
    if (mode == 2) inPanel<QSlider>(window, panel, "Speed_slider")->setValue(20000);
    inPanel<QLineEdit>(window, panel, "Target_entry")->setText(target);
    inPanel<QPushButton>(window, panel, "Target_button")->click();
  };
  tabs->setCurrentIndex(Application::kMotorTab);
  chooseMode("Module: 0 Motors: 1", 1, "1200");
  wait(1500);
  chooseMode("Module: 0 Motors: 2", 2, "3000");
  auto* progress = inPanel<QLabel>(window, "Module: 0 Motors: 2", "Target_progress");
  waitFor([&] { return progress->text() == "at target"; }, 15000);
  ok &= save(window, *tabs, Application::kMotorTab, out.filePath("motor-modes.png"));

  ok &= save(window, *tabs, Application::kFirmwareTab, out.filePath("firmware.png"));

  window.findChild<QAction*>("SelfTest_action")->trigger();
  auto& selfTest = window.selfTestDialog();
  selfTest.resize(1000, 700);
  // With a settings profile the hub holds, as a bench keeps one; forgotten again after.
  QTemporaryDir profileFolder;
  const QString profile = profileFolder.filePath("bench.json");
  QFile profileFile(profile);
  ok &= profileFile.open(QIODevice::WriteOnly) &&
        profileFile.write(
            "{\n  \"format\": \"nuv-hub-settings\",\n  \"version\": 1,\n"
            "  \"settings\": {\n    \"led.red\": 0\n  }\n}\n") > 0;
  profileFile.close();
  selfTest.profilePath = [&](const QString&) { return profile; };
  selfTest.findChild<QPushButton*>("SelfTest_profile_button")->click();
  selfTest.findChild<QPushButton*>("SelfTest_start")->click();
  waitFor([&] { return selfTest.report().has_value(); }, 60000);
  wait(300);
  // From the first check: the settings check among them.
  selfTest.findChild<QTableWidget*>("SelfTest_checks")->scrollToTop();
  wait(100);
  const QString selfTestPath = out.filePath("selftest.png");
  const bool saved = selfTest.grab().save(selfTestPath);
  std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(selfTestPath));
  ok &= saved;
  selfTest.findChild<QPushButton*>("SelfTest_profile_clear")->click();
  selfTest.close();

  // The Settings dock beside the motor tab: hub 0 read, two values edited and confirmed.
  window.findChild<QAction*>("Settings_dock_action")->trigger();
  auto* settings =
      static_cast<nuv::console::SettingsDock*>(window.findChild<QDockWidget*>("Settings_dock"));
  settings->findChild<QPushButton*>("Settings_read")->click();
  waitFor([&] { return !settings->controller().readings().empty(); }, 10000);
  settings->controller().apply(2, {{"motor0.current_alert", 2500}, {"motor0.velocity_p", 98304}});
  waitFor([&] { return !settings->controller().busy(); }, 10000);
  ok &= save(window, *tabs, Application::kMotorTab, out.filePath("settings.png"));
  window.findChild<QAction*>("Settings_dock_action")->trigger();

  // E-STOP: the channel tabs rest, the hub dots say the hubs are not connected.
  tabs->setCurrentIndex(Application::kMotorTab);
  window.findChild<QPushButton*>("Quit_button")->click();
  waitFor([&] { return !window.findChild<QPushButton*>("Quit_button")->isEnabled(); }, 10000);
  wait(300);
  const QString stoppedPath = out.filePath("stopped.png");
  const bool stopped = window.grab().save(stoppedPath);
  std::printf("%s %s\n", stopped ? "wrote" : "could not write", qPrintable(stoppedPath));
  ok &= stopped;
  window.close();
  return ok ? 0 : 1;
}
