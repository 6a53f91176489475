// Renders every tab of the console, connected to the simulated hubs and showing live
// values, then the plots and traffic docks and a self-test, to PNG files:
// nuv-console-screenshots OUTPUT_DIR

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>
#include <cstdio>
#include <functional>

#include "console/app/MainWindow.h"
#include "console/app/SimulatedHubs.h"
#include "console/app/Tabs.h"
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

}  // namespace

int main(int argc, char** argv) {
  QApplication qt(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: nuv-console-screenshots OUTPUT_DIR\n");
    return 2;
  }
  const QDir out(argv[1]);
  if (!out.exists() && !QDir().mkpath(out.path())) return 1;

  auto chain = nuv::console::startSimulatedHubs();
  auto comm = std::make_unique<nuv::NUVcomm>(
      nullptr, nuv::NUVComPorts(nuv::console::portsWithSimulatedHubs(*chain)));
  MainWindow window(std::make_unique<nuv::console::HubSession>(std::move(comm)));
  installTabs(window.application());
  window.resize(1100, 800);
  window.show();
  auto* tabs = window.findChild<QTabWidget*>("Tab_frame");
  auto* status = window.findChild<QLabel*>("Connected_Label");

  window.findChild<QPushButton*>("Connect_button")->click();
  if (!waitFor([&] { return status->text() == "Connected"; }, 15000)) {
    std::fprintf(stderr, "the console did not connect to the simulated hubs\n");
    return 1;
  }
  bool ok = true;

  // I2C first: bring up the three sensors of hub 0, read its IMU, then poll the distance.
  for (int bus = 1; bus <= 3; ++bus) {
    auto* init =
        inPanel<QPushButton>(window, QString("Module: 0 I2C Bus: %1").arg(bus), "Config_button");
    init->click();
    waitFor([&] { return init->text() == "INIT"; }, 10000);
  }
  inPanel<QPushButton>(window, "IMU", "Poll_button")->click();  // hub 0's IMU comes first
  wait(1200);
  inPanel<QPushButton>(window, "Module: 0 I2C Bus: 1", "Poll_button")->click();
  wait(1500);
  ok &= save(window, *tabs, Application::kI2CTab, out.filePath("i2c.png"));

  inPanel<QPushButton>(window, "Analog Inputs Module: 0", "Button_1")->click();
  wait(1500);
  ok &= save(window, *tabs, Application::kGpioTab, out.filePath("gpio.png"));

  nth<QSlider>(window, "Speed_slider_0", 0)->setValue(1000);
  nth<QSlider>(window, "Speed_slider_1", 1)->setValue(2200);
  ok &= save(window, *tabs, Application::kServoTab, out.filePath("servos.png"));

  nth<QSlider>(window, "Speed_slider", 0)->setValue(16000);
  wait(1500);
  ok &= save(window, *tabs, Application::kMotorTab, out.filePath("motors.png"));

  ok &= save(window, *tabs, Application::kFirmwareTab, out.filePath("firmware.png"));

  // The docks beside the motor tab, while the motor's refresh runs.
  auto* plots = window.findChild<QAction*>("Plots_dock_action");
  plots->trigger();
  wait(8000);
  ok &= save(window, *tabs, Application::kMotorTab, out.filePath("plots.png"));
  plots->trigger();
  window.findChild<QAction*>("Traffic_dock_action")->trigger();
  wait(1500);
  ok &= save(window, *tabs, Application::kMotorTab, out.filePath("traffic.png"));

  window.findChild<QAction*>("SelfTest_action")->trigger();
  auto& selfTest = window.selfTestDialog();
  selfTest.resize(1000, 700);
  selfTest.findChild<QPushButton*>("SelfTest_start")->click();
  waitFor([&] { return selfTest.report().has_value(); }, 60000);
  wait(300);
  const QString selfTestPath = out.filePath("selftest.png");
  const bool saved = selfTest.grab().save(selfTestPath);
  std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(selfTestPath));
  ok &= saved;
  window.close();
  return ok ? 0 : 1;
}
