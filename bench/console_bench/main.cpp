// Measures how the console holds up with silent hubs on the bus, for k = 1 and 2 silent
// hubs ahead of an answering one in the list:
// - E-STOP: from the click to the answering hub's tenth disable on the wire (the
//   simulated hub acknowledges each at once), with the silent hubs not yet noticed by a
//   tick and once noticed; from the click to "Disconnected", to CONNECT enabled, and to
//   the end of a CONNECT clicked the moment it was enabled (it waits for the silent hubs'
//   retries);
// - a command: from a "Zero" click on the answering hub to its message on the wire, while
//   the tick's refresh waits on a silent hub (median of several clicks);
// - the longest the GUI event loop is held meanwhile;
// - `nuvctl estop` of a silent hub and an answering one, against nuv-hubsim.

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGroupBox>
#include <QLabel>
#include <QProcess>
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

// Milliseconds from an E-STOP click to each step; negative when it did not come.
struct StopFigures {
  double tenthDisable = -1;    // the answering hub's tenth disable on the wire
  double disconnected = -1;    // the status shows "Disconnected"
  double connectEnabled = -1;  // CONNECT can be clicked
  double connectDone = -1;     // a CONNECT clicked then has rebuilt the columns
};

StopFigures emergencyStop(int silentHubs, bool noticed) {
  StopFigures figures;
  Bench bench(silentHubs);
  if (!bench.connect()) return figures;
  bench.all<QSlider>("Speed_slider").at(4 * silentHubs)->setValue(8000);  // its motor 0
  wait(200);
  bench.silence();
  auto* status = bench.window().findChild<QLabel*>("Connected_Label");
  auto* connect = bench.window().findChild<QPushButton*>("Connect_button");
  if (noticed) {
    // The ticks find the silent hubs out: the status names each of them.
    const QString last = QString("(address %1)").arg(1 + silentHubs);
    if (!waitFor([&] { return status->text().contains(last); }, 30000)) return figures;
  }
  const double clicked = bench.now();
  const auto since = [&] { return (bench.now() - clicked) * 1000; };
  bench.window().findChild<QPushButton*>("Quit_button")->click();
  // Polled at 1 ms: the GUI changes come through its event loop.
  for (int waited = 0; waited < 10000 && (figures.disconnected < 0 || figures.connectEnabled < 0);
       ++waited) {
    if (figures.disconnected < 0 && status->text() == "Disconnected")
      figures.disconnected = since();
    if (figures.connectEnabled < 0 && connect->isEnabled()) figures.connectEnabled = since();
    if (figures.connectEnabled < 0) wait(1);
  }
  if (figures.connectEnabled >= 0) {
    bool connected = false;
    QObject::connect(&bench.window().application(), &nuv::console::Application::connected,
                     [&] { connected = true; });
    connect->click();
    if (waitFor([&] { return connected; }, 120000)) figures.connectDone = since();
  }
  if (waitFor([&] { return bench.tenthDisable(clicked) >= 0; })) {
    figures.tenthDisable = (bench.tenthDisable(clicked) - clicked) * 1000;
  }
  return figures;
}

// Milliseconds `nuvctl estop` takes to stop a silent hub (2) and an answering one (3) of
// nuv-hubsim; negative when it could not run.
double nuvctlEmergencyStop() {
  QProcess hubs;
  hubs.start(NUV_HUBSIM_PATH, {"--hub", "2", "--hub", "3", "--silent", "2"});
  if (!hubs.waitForReadyRead(10000)) return -1;
  const QString line = QString::fromUtf8(hubs.readLine()).trimmed();  // "PTY /dev/pts/N"
  if (!line.startsWith("PTY ")) return -1;
  QProcess nuvctl;
  nuvctl.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  QElapsedTimer took;
  took.start();
  nuvctl.start(NUVCTL_PATH, {"--port", line.mid(4), "estop", "2", "3"});
  const bool ended = nuvctl.waitForFinished(120000);
  const auto milliseconds = static_cast<double>(took.elapsed());
  std::printf("  nuvctl says: %s", nuvctl.readAllStandardOutput().constData());
  hubs.terminate();
  hubs.waitForFinished(5000);
  return ended ? milliseconds : -1;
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
    for (const bool noticed : {false, true}) {
      const auto stop = emergencyStop(k, noticed);
      std::printf("  E-STOP, silence %s:\n", noticed ? "noticed by the tick" : "not yet noticed");
      std::printf("    click to the answering hub's tenth disable on the wire: %.1f ms\n",
                  stop.tenthDisable);
      std::printf("    click to \"Disconnected\": %.1f ms\n", stop.disconnected);
      std::printf("    click to CONNECT enabled: %.1f ms\n", stop.connectEnabled);
      std::printf(
          "    click to the end of a CONNECT clicked as soon as enabled (after the silent "
          "hubs' retries): %.1f ms\n",
          stop.connectDone);
    }
    const auto command = commandWhileARefreshWaits(k);
    std::printf(
        "  \"Zero\" click to its message on the wire while a refresh waits (median of "
        "7): %.1f ms\n",
        command.medianMs);
    std::printf("  longest GUI event-loop gap meanwhile: %lld ms\n",
                static_cast<long long>(command.longestGuiGapMs));
  }
  std::printf("nuvctl estop of a silent hub and an answering one:\n");
  const double nuvctl = nuvctlEmergencyStop();
  std::printf("  took %.0f ms\n", nuvctl);
  return 0;
}
