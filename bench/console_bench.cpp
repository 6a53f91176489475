// Measures how hub I/O affects the console window: the longest the GUI event loop is
// held while a refresh job waits on a silent hub, and how soon the first kill-switch
// message is on the wire after an E-STOP click.

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "console/app/MainWindow.h"
#include "console/app/Tabs.h"
#include "sim/SimulatedChain.h"

namespace {

using Clock = std::chrono::steady_clock;

void wait(int milliseconds) {
  QEventLoop loop;
  QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
  loop.exec();
}

}  // namespace

int main(int argc, char** argv) {
  QApplication qt(argc, argv);
  nuv::sim::HubConfig first;
  first.address = 2;
  nuv::sim::HubConfig silent;
  silent.address = 3;
  silent.parent = 0;
  const auto chainStart = Clock::now();
  nuv::sim::SimulatedChain chain({first, silent});

  auto comm = std::make_unique<nuv::NUVcomm>();
  comm->setFixedPort(chain.ptyPath());
  nuv::console::MainWindow window(std::make_unique<nuv::console::HubSession>(std::move(comm)));
  installTabs(window.application());
  window.show();
  auto* status = window.findChild<QLabel*>("Connected_Label");
  window.findChild<QPushButton*>("Connect_button")->click();
  for (int waited = 0; status->text() != "Connected" && waited < 10000; waited += 50) wait(50);
  if (status->text() != "Connected") {
    std::fprintf(stderr, "the console did not connect\n");
    return 1;
  }

  // Hub 3 goes silent; its motor 0's readout refresh then waits on it every tick.
  chain.setSilent(3, true);
  const auto sliders = window.findChildren<QSlider*>("Speed_slider");
  sliders.at(4)->setValue(8000);  // motor 0 of module 1

  // The GUI loop's longest stall: a 5 ms timer whose gaps are measured for 6 s.
  QElapsedTimer sinceLast;
  qint64 longestGap = 0;
  QTimer probe;
  QObject::connect(&probe, &QTimer::timeout,
                   [&] { longestGap = std::max(longestGap, sinceLast.restart()); });
  sinceLast.start();
  probe.start(5);
  wait(6000);
  probe.stop();
  std::printf("Longest GUI event-loop gap while a refresh waits on a silent hub: %lld ms\n",
              static_cast<long long>(longestGap));

  // E-STOP while the refresh job waits on the silent hub.
  chain.clearWireLog();
  const double clickedAt = std::chrono::duration<double>(Clock::now() - chainStart).count();
  window.findChild<QPushButton*>("Quit_button")->click();
  wait(1000);
  double firstKill = -1;
  for (const auto& record : chain.wireLog()) {
    if (record.name == "SetMotorChannelEnable" || record.name == "SetServoEnable") {
      firstKill = record.t;
      break;
    }
  }
  if (firstKill < 0) {
    std::fprintf(stderr, "no kill-switch message reached the hubs\n");
    return 1;
  }
  std::printf("First kill-switch message on the wire %.1f ms after the E-STOP click\n",
              (firstKill - clickedAt) * 1000.0);
  window.close();
  return 0;
}
