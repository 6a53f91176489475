// Measures what the plots and a recording cost the console: the simulated chain of
// `--simulate`, the "Plots" and "Traffic" docks open, the IMU of the first hub polled
// (heading, roll, pitch and gravity every tick), recording on for a given time:
//   plots_record_bench [SECONDS [DOCKS]]
// SECONDS defaults to 60; DOCKS names the docks to open, "Plots Traffic" by default
// ("none" for neither), to tell what each costs. Prints:
// - the longest the GUI event loop was held (a 5 ms probe timer);
// - the rows of the recording's CSV file and the number of values the console read
//   while it ran (both should be equal: nothing read is lost).
//
// The recording starts and stops between two ticks, while the hub thread is idle, so
// that the values read meanwhile are known exactly.

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGroupBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "console/app/MainWindow.h"
#include "console/app/SimulatedHubs.h"
#include "console/app/Tabs.h"

namespace {

int csvRows(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return -1;
  int lines = 0;
  while (!file.atEnd()) {
    file.readLine();
    ++lines;
  }
  return lines - 1;  // the header
}

QPushButton* imuPoll(nuv::console::MainWindow& window) {
  for (auto* pack : window.findChildren<QGroupBox*>("i2c_pack")) {
    if (pack->title() == "IMU") return pack->findChild<QPushButton*>("Poll_button");
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication qt(argc, argv);
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
  if (seconds <= 0) {
    std::fprintf(stderr, "usage: plots_record_bench [SECONDS [DOCKS]]\n");
    return 2;
  }
  auto chain = nuv::console::startSimulatedHubs();
  auto comm = std::make_unique<nuv::NUVcomm>();
  comm->setFixedPort(chain->ptyPath());
  comm->setDiagnostics([](const std::string&) {});
  nuv::console::MainWindow window(std::make_unique<nuv::console::HubSession>(std::move(comm)));
  installTabs(window.application());
  QTemporaryDir folder;
  const QString path = folder.filePath("readings.csv");
  window.recordingPath = [&] { return path; };
  window.resize(1280, 800);
  window.show();
  const QString docks = argc > 2 ? argv[2] : "Plots Traffic";
  for (const char* dock : {"Plots", "Traffic"}) {
    if (docks.contains(dock)) window.findChild<QAction*>(QString(dock) + "_dock_action")->trigger();
  }
  auto& app = window.application();
  auto* record = window.findChild<QAction*>("Record_action");

  QEventLoop loop;
  QElapsedTimer recording;
  std::uint64_t publishedAtStart = 0;
  std::uint64_t publishedAtEnd = 0;
  bool polled = false;
  // After each tick, on the GUI thread: the hub thread waits for the next tick.
  QObject::connect(&app, &nuv::console::Application::linkHealthChanged, &loop, [&] {
    if (!polled) {
      imuPoll(window)->click();
      polled = true;
    } else if (!record->isChecked() && !recording.isValid()) {
      publishedAtStart = app.readings().published();
      record->setChecked(true);
      recording.start();
    } else if (record->isChecked() && recording.elapsed() >= seconds * 1000) {
      record->setChecked(false);
      publishedAtEnd = app.readings().published();
      loop.quit();
    }
  });

  QElapsedTimer sinceLast;
  qint64 longestGap = 0;
  QTimer probe;
  QObject::connect(&probe, &QTimer::timeout, [&] {
    if (recording.isValid()) longestGap = std::max(longestGap, sinceLast.elapsed());
    sinceLast.restart();
  });
  sinceLast.start();
  probe.start(5);
  QTimer::singleShot(0, &app, [&] { window.findChild<QPushButton*>("Connect_button")->click(); });
  QTimer::singleShot((seconds + 30) * 1000, &loop, [&] { loop.exit(1); });
  if (loop.exec() != 0) {
    std::fprintf(stderr, "the console did not connect or tick\n");
    return 1;
  }
  probe.stop();
  const int rows = csvRows(path);
  const auto values = static_cast<long long>(publishedAtEnd - publishedAtStart);
  std::printf("docks open: %s; IMU polled, recording for %d s:\n", qPrintable(docks), seconds);
  std::printf("  longest GUI event-loop gap: %lld ms\n", static_cast<long long>(longestGap));
  std::printf("  values read: %lld, CSV rows: %d (%s)\n", values, rows,
              rows == values ? "equal" : "DIFFERENT");
  return rows == values ? 0 : 1;
}
