// Measures how the console holds up with silent hubs on the bus, for k = 1 and 2 silent
// hubs ahead of an answering one in the list:
// - E-STOP: from the click to the answering hub's tenth disable on the wire (the
//   simulated hub acknowledges each at once), with the silent hubs not yet noticed by a
//   tick and once noticed;
// - a command: from a "Zero" click on the answering hub to its message on the wire, while
//   the tick's refresh waits on a silent hub (median of several clicks);
// - the longest the GUI event loop is held meanwhile.

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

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

template <class Condition>
bool waitFor(Condition condition, int milliseconds = 10000) {
  for (int waited = 0; !condition(); waited += 10) {
    if (waited >= milliseconds) return false;
    wait(10);
  }
  return true;
}

// A console on k silent hubs (addresses 2, 3, ...) followed by one answering hub.
class Bench {
 public:
  explicit Bench(int silentHubs) : silent_(silentHubs) {
    std::vector<nuv::sim::HubConfig> hubs;
    for (int k = 0; k <= silentHubs; ++k) {
      nuv::sim::HubConfig hub;
      hub.address = static_cast<std::uint8_t>(2 + k);
      hub.parent = k == 0 ? 1 : 0;
      hubs.push_back(hub);
    }
    start_ = Clock::now();
    chain_ = std::make_unique<nuv::sim::SimulatedChain>(hubs);
    auto comm = std::make_unique<nuv::NUVcomm>();
    comm->setFixedPort(chain_->ptyPath());
    comm->setDiagnostics([](const std::string&) {});
    window_ = std::make_unique<nuv::console::MainWindow>(
        std::make_unique<nuv::console::HubSession>(std::move(comm)));
    installTabs(window_->application());
    window_->show();
  }

  bool connect() {
    auto* status = window_->findChild<QLabel*>("Connected_Label");
    window_->findChild<QPushButton*>("Connect_button")->click();
    return waitFor([status] { return status->text() == "Connected"; });
  }

  [[nodiscard]] std::uint8_t answering() const { return static_cast<std::uint8_t>(2 + silent_); }
  void silence() {
    for (int k = 0; k < silent_; ++k) chain_->setSilent(static_cast<std::uint8_t>(2 + k), true);
  }
  // Seconds since the chain started, the clock of its wire log.
  [[nodiscard]] double now() const {
    return std::chrono::duration<double>(Clock::now() - start_).count();
  }
  // The time of the n-th packet named `name` to `address` at or after `since`; negative
  // when there is none yet.
  [[nodiscard]] double nth(const char* name, std::uint8_t address, int n, double since) const {
    int seen = 0;
    for (const auto& record : chain_->wireLog()) {
      if (record.t < since || record.destination != address) continue;
      if (record.name == name && ++seen == n) return record.t;
    }
    return -1;
  }
  [[nodiscard]] double tenthDisable(double since) const {
    int seen = 0;
    for (const auto& record : chain_->wireLog()) {
      if (record.t < since || record.destination != answering()) continue;
      const bool disable =
          record.name == "SetMotorChannelEnable" || record.name == "SetServoEnable";
      if (disable && ++seen == 10) return record.t;
    }
    return -1;
  }

  template <class T>
  QList<T*> all(const char* name) const {
    return window_->findChildren<T*>(name);
  }
  nuv::console::MainWindow& window() { return *window_; }

 private:
  int silent_;
  Clock::time_point start_;
  std::unique_ptr<nuv::sim::SimulatedChain> chain_;
  std::unique_ptr<nuv::console::MainWindow> window_;
};

// Milliseconds from an E-STOP click to the answering hub's tenth disable.
double emergencyStop(int silentHubs, bool noticed) {
  Bench bench(silentHubs);
  if (!bench.connect()) return -1;
  bench.all<QSlider>("Speed_slider").at(4 * silentHubs)->setValue(8000);  // its motor 0
  wait(200);
  bench.silence();
  if (noticed) {
    // The ticks find the silent hubs out: the status names each of them.
    auto* status = bench.window().findChild<QLabel*>("Connected_Label");
    const QString last = QString("(address %1)").arg(1 + silentHubs);
    if (!waitFor([&] { return status->text().contains(last); }, 30000)) return -1;
  }
  const double clicked = bench.now();
  bench.window().findChild<QPushButton*>("Quit_button")->click();
  if (!waitFor([&] { return bench.tenthDisable(clicked) >= 0; })) return -1;
  return (bench.tenthDisable(clicked) - clicked) * 1000;
}

struct CommandFigures {
  double medianMs;
  qint64 longestGuiGapMs;
};

// A "Zero" on the answering hub while the refresh of a silent hub's analog inputs waits.
CommandFigures commandWhileARefreshWaits(int silentHubs) {
  Bench bench(silentHubs);
  if (!bench.connect()) return {-1, -1};
  for (auto* pack : bench.all<QGroupBox>("analog_pack")) {
    if (pack->title() == "Analog Inputs Module: 0")
      pack->findChild<QPushButton*>("Button_1")->click();
  }
  bench.silence();
  QElapsedTimer sinceLast;
  qint64 longestGap = 0;
  QTimer probe;
  QObject::connect(&probe, &QTimer::timeout,
                   [&] { longestGap = std::max(longestGap, sinceLast.restart()); });
  sinceLast.start();
  probe.start(5);

  std::vector<double> latencies;
  auto* zero = bench.all<QPushButton>("Speed_button").at(4 * silentHubs);
  for (int click = 0; click < 7; ++click) {
    // Once the tick sends to the silent hub 2, it waits for an answer that never comes.
    const double from = bench.now();
    if (!waitFor([&] {
          return bench.nth("GetADC", 2, 1, from) >= 0 || bench.nth("KeepAlive", 2, 1, from) >= 0;
        })) {
      break;
    }
    wait(50);
    const double clicked = bench.now();
    zero->click();
    if (!waitFor([&] {
          return bench.nth("SetMotorConstantPower", bench.answering(), 1, clicked) >= 0;
        })) {
      break;
    }
    latencies.push_back(
        (bench.nth("SetMotorConstantPower", bench.answering(), 1, clicked) - clicked) * 1000);
  }
  probe.stop();
  if (latencies.empty()) return {-1, longestGap};
  std::sort(latencies.begin(), latencies.end());
  return {latencies[latencies.size() / 2], longestGap};
}

}  // namespace

int main(int argc, char** argv) {
  QApplication qt(argc, argv);
  for (const int k : {1, 2}) {
    std::printf("k = %d silent hub%s ahead of the answering hub:\n", k, k == 1 ? "" : "s");
    std::printf("  E-STOP click to its tenth disable, silence not yet noticed: %.1f ms\n",
                emergencyStop(k, false));
    std::printf("  E-STOP click to its tenth disable, silence noticed by the tick: %.1f ms\n",
                emergencyStop(k, true));
    const auto command = commandWhileARefreshWaits(k);
    std::printf(
        "  \"Zero\" click to its message on the wire while a refresh waits (median of "
        "7): %.1f ms\n",
        command.medianMs);
    std::printf("  longest GUI event-loop gap meanwhile: %lld ms\n",
                static_cast<long long>(command.longestGuiGapMs));
  }
  return 0;
}
