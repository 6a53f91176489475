#pragma once

#include <QObject>
#include <QString>
#include <QTemporaryDir>
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "console/app/MainWindow.h"
#include "link/NUVcomm.h"
#include "link/ftdi/FtdiAccess.h"
#include "sim/SimulatedChain.h"
#include "tests/safety/WireTap.h"

namespace nuv::safety {

// The outputs of one simulated hub as the hub itself has them.
struct HubOutputs {
  std::array<bool, 4> motorEnabled{};
  std::array<std::int16_t, 4> motorPower{};
  std::array<std::uint8_t, 4> motorMode{};
  std::array<std::int16_t, 4> motorTargetVelocity{};
  std::array<bool, 6> servoEnabled{};
  std::array<std::uint16_t, 6> servoWidth{};
  unsigned guardCuts = 0;  // how often the hub's own keep-alive guard cut its outputs

  // "motor 1 enabled at power 8000, servo 3 enabled": what still runs; empty when nothing.
  [[nodiscard]] std::string running() const;
};

// What a motor or servo panel shows: the value of its slider, and whether the panel is
// marked as not confirmed by its hub; a motor panel also its mode (the mode choice's index),
// whether it shows that mode confirmed, and the velocity it shows running (0: none).
struct ShownChannel {
  int module = 0;
  int channel = 0;
  int value = 0;
  bool unconfirmed = false;
  int mode = 0;
  bool modeConfirmed = true;
  int velocityTarget = 0;
};

// The console on a simulated hub chain, as a technician has it on the bench: a chain of
// two hubs (address 2 with a distance sensor, a Zent and a Kiro on buses 1 to 3; address 3
// chained behind it) on a pseudo-terminal, and the console window (not shown: the
// offscreen platform) with every tab, its Firmware tab flashing through the chain's
// simulated bridge with the real flasher.
//
// The console's exchanges wait briefly for answers (a simulated hub answers at once), so
// a step of the random test costs milliseconds instead of seconds. Everything runs on the
// GUI thread except the console's hub thread and the chain's own thread.
class Bench {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::array<std::uint8_t, 2> kAddresses{2, 3};
  // How long the console waits for an answer and, in Discovery, for a further hub.
  static constexpr std::chrono::milliseconds kAnswerWait{200};
  static constexpr std::chrono::milliseconds kDiscoveryWait{100};

  struct Options {
    unsigned seed = 1;         // of the chain's random faults (lost answers, noise)
    QString flasherDirectory;  // where rododo is
    QString firmwareImage;     // a valid image for "Flash"
  };

  explicit Bench(Options options);
  ~Bench();
  Bench(const Bench&) = delete;
  Bench& operator=(const Bench&) = delete;

  // --- the hubs
  [[nodiscard]] sim::SimulatedChain& chain() { return *chain_; }
  [[nodiscard]] HubOutputs outputsOf(std::uint8_t address);
  // The packets the hubs received since the last call.
  [[nodiscard]] std::vector<TappedPacket> takeTraffic() { return tap_->take(); }
  // When the chain received a packet logged at `t` seconds.
  [[nodiscard]] Clock::time_point timeOf(double t) const;
  // A new chain in place of one whose cable was pulled (a new device node), with a new
  // console on it; the old console must be closed first.
  void replaceChain();

  // Link faults that no console can help: a hub that does not answer, or answers late,
  // cannot be kept alive in time. The bench notes when each was in force.
  void setSilent(std::uint8_t address, bool silent);
  void setLate(std::uint8_t address, std::chrono::milliseconds delay);  // zero: on time
  void pullCable();
  // Whether the hub had such a fault at any moment between `from` and `to`.
  [[nodiscard]] bool linkFaultBetween(std::uint8_t address, Clock::time_point from,
                                      Clock::time_point to) const;
  // Whether the hub can hear and answer now: not silent, the cable in.
  [[nodiscard]] bool reachable(std::uint8_t address) const;

  // --- the console
  [[nodiscard]] bool consoleOpen() const { return window_ != nullptr; }
  [[nodiscard]] console::MainWindow& window() { return *window_; }
  [[nodiscard]] console::Application& app() { return window_->application(); }
  // The window's close button. False when the console refused (a flash under way).
  bool closeWindow();
  // What the closed console last told the user of hubs that may still be live: its warning
  // as the window went (the hubs the closing stop could not confirm), or else the note the
  // window showed when it was closed (an earlier stop's).
  [[nodiscard]] const QString& closingNote() const { return closingNote_; }
  // Drops the closed window and opens a new console on the same chain.
  void reopenConsole();
  // The Firmware tab's FT230X throws an unexpected error (not an FTDI error) until the
  // next call with false.
  void setBridgeThrows(bool throws) { *bridgeThrows_ = throws; }

  // --- what the console shows
  [[nodiscard]] std::vector<ShownChannel> motorPanels() const;
  [[nodiscard]] std::vector<ShownChannel> servoPanels() const;
  [[nodiscard]] QString status() const;
  // The note beside the status: a stop under way, hubs that did not confirm it.
  [[nodiscard]] QString note() const;
  [[nodiscard]] bool connectEnabled() const;
  [[nodiscard]] bool emergencyStopEnabled() const;
  // Whether "DC Motors" to "GPIO Control" can be selected.
  [[nodiscard]] bool channelTabsEnabled() const;
  [[nodiscard]] bool recordingShown() const;

  // --- time
  // Runs `action` on the GUI thread `delay` from now, unless the bench is gone by then.
  void later(std::chrono::milliseconds delay, std::function<void()> action);
  // Runs the event loop for `duration`.
  void run(std::chrono::milliseconds duration);
  // Runs the event loop until `done` holds or `deadline` has passed; whether it held.
  bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline);

 private:
  void startChain();
  void openConsole();
  // Where "Record" writes its next file.
  [[nodiscard]] QString nextRecordingPath();

  Options options_;
  std::unique_ptr<WireTap> tap_;
  Clock::time_point chainStart_;
  std::unique_ptr<sim::SimulatedChain> chain_;
  std::shared_ptr<bool> bridgeThrows_ = std::make_shared<bool>(false);
  // The console's own exchange waits, shortened; gone before the console's session.
  std::optional<NUVcomm::PolicyScope> quickAnswers_;
  std::unique_ptr<console::MainWindow> window_;
  std::unique_ptr<console::MainWindow> closed_;
  QString closingNote_;
  struct FaultSpan {
    Clock::time_point from;
    std::optional<Clock::time_point> to;  // none while in force
  };
  enum class LinkFault { Silent, Late };
  void noteLinkFault(std::uint8_t address, LinkFault fault, bool on);
  std::map<std::pair<std::uint8_t, LinkFault>, std::vector<FaultSpan>> linkFaults_;
  std::optional<Clock::time_point> cablePulledAt_;

  QTemporaryDir recordings_;
  QObject timers_;
  int recordingNumber_ = 0;
};

}  // namespace nuv::safety
