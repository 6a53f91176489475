#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "bootloader/BootLoaderTarget.h"
#include "protocol/PacketStream.h"
#include "sim/HubConfig.h"
#include "sim/PseudoTerminal.h"
#include "sim/SimulatedHub.h"
#include "sim/UniqueFd.h"
#include "sim/WireLog.h"

namespace nuv::sim {

struct ChainOptions {
  // Gap between the answers of successive hubs to one packet (Discovery, or several hubs
  // sharing an address), in chain order.
  std::chrono::milliseconds answerSpacing{15};
  // Where the wire log is also written as JSON lines; must outlive the chain.
  std::ostream* jsonLog = nullptr;
  // Seed of the random faults (lost answers, collisions), so a run can be repeated.
  unsigned seed = 1;
};

// A chain of simulated hubs served on a new pseudo-terminal by a background thread.
//
// A client opens ptyPath() like a hub's serial port (raw bytes; the baud rate does not
// matter) and exchanges packets. Discovery to address 255 is answered by every hub in
// chain order, answerSpacing apart; other packets to 255 are ignored. A packet to an
// address is carried out and answered by the hub(s) at that address (SimulatedHub::handle);
// packets to addresses without a hub, packets with a bad checksum and packets the
// catalogue cannot decode get no answer. Answers go out as soon as they are made unless a
// fault delays them. Every received packet is logged (wireLog()).
//
// The chain keeps a slave descriptor of its own open (see PseudoTerminal), so clients may
// open and close the port as often as they like until pullCable() or destruction.
//
// All member functions are thread-safe. Hubs are named by their current address; the
// functions taking an address throw std::out_of_range when no hub has it.
class SimulatedChain {
 public:
  // Starts serving at once. Throws std::invalid_argument for an empty chain or a bad
  // hub configuration, std::system_error when no pseudo-terminal can be had.
  explicit SimulatedChain(std::vector<HubConfig> hubs, ChainOptions options = {});
  ~SimulatedChain();
  SimulatedChain(const SimulatedChain&) = delete;
  SimulatedChain& operator=(const SimulatedChain&) = delete;

  // The slave device path, e.g. /dev/pts/7.
  [[nodiscard]] const std::string& ptyPath() const { return pty_.slavePath(); }

  [[nodiscard]] std::vector<WireRecord> wireLog() const { return wireLog_.records(); }
  void clearWireLog() { wireLog_.clear(); }

  // The hubs' current addresses, in chain order.
  [[nodiscard]] std::vector<std::uint8_t> hubAddresses() const;
  // Runs `visit` on the hub at `address`, its state brought up to now, with the chain
  // locked: the hub answers nothing meanwhile. `visit` must not call back into the chain.
  void withHub(std::uint8_t address, const std::function<void(SimulatedHub&)>& visit);

  // Fault injection (HubFaults describes each).
  void setSilent(std::uint8_t address, bool silent);
  void setAnswerDelay(std::uint8_t address, std::chrono::milliseconds delay);
  void setCorruptChecksums(std::uint8_t address, bool corrupt);
  void setKeepsSettings(std::uint8_t address, bool keeps);
  // Refuses every request of `packetType`, or (false) lifts every refusal of that type.
  void setRefused(std::uint8_t address, std::uint16_t packetType, bool refused);
  // Adds a narrower refusal (one field value, from the Nth request on). Throws
  // std::invalid_argument when the type is not in the catalogue or has no such field.
  void addRefusal(std::uint8_t address, Refusal refusal);
  // Puts 1 to 8 junk bytes (never a frame's first byte) before every answer.
  void setNoiseBetweenPackets(bool noise);
  // Loses this fraction (0 to 1) of all answers on the wire; the hubs still act.
  void setAnswerLoss(double fraction);
  // When several hubs answer one packet, each answer after the first collides with the
  // one before it with this probability (0 to 1): it goes out in the middle of it, so the
  // earlier answer arrives broken and only the later one intact.
  void setCollisions(double probability);
  // Peripheral faults, kept in the hub's state where its readings show them.
  // Motor `motor` (0-3) gets `fault`; MotorChannel::Fault::kNone mends it.
  void setMotorFault(std::uint8_t address, std::uint8_t motor, MotorChannel::Fault fault);
  // ADC channel `channel` (0-14) reads `reading` (in the channel's unit) from now on instead
  // of its live value, e.g. a 5 V rail at 4300 mV.
  void setFixedReading(std::uint8_t address, std::uint8_t channel, std::uint16_t reading);
  // Takes the IMU off bus 0: nothing answers at 0x28 any more.
  void removeImu(std::uint8_t address);
  // Closes the pseudo-terminal for good: a client sees a hang-up, the path goes away.
  void pullCable();
  [[nodiscard]] bool cablePulled() const;

  // Boot-loader mode (sim/bootmode/ChainBootLoader.cpp): the USB-attached hub (the first
  // with parent 1, else the first) restarts into its boot loader. From then on the line
  // speaks the boot-loader protocol of docs/bootloader-protocol.md instead of hub packets
  // (nothing goes to the wire log) until a verified image is run; the hubs then answer hub
  // packets again, the restarted one reporting the version text of the image, with every
  // setting back at its power-up value and its outputs off. A new call
  // starts a fresh boot loader; `fault` makes it misbehave.
  void enterBootLoader(boot::TargetFault fault = boot::TargetFault::None);
  [[nodiscard]] bool inBootLoader() const;

 private:
  using Clock = std::chrono::steady_clock;

  [[nodiscard]] double secondsSinceStart(Clock::time_point time) const;
  SimulatedHub& hubAt(std::uint8_t address);
  void serve();
  void receive(Clock::time_point now);
  // Hands received bytes to the boot loader, if it runs, and queues its answers; false
  // when the hubs get the bytes.
  bool serveBootLoader(std::span<const std::uint8_t> bytes);
  void answer(const PacketStream::Frame& frame, Clock::time_point now);
  void releaseDueAnswers(Clock::time_point now);
  void flushOutput();
  void stopServing();

  const Clock::time_point start_ = Clock::now();
  const ChainOptions options_;
  WireLog wireLog_;
  PseudoTerminal pty_;
  UniqueFd wake_;

  // guards hubs_, noise_, the random faults, cablePulled_ and bootLoader_
  mutable std::mutex mutex_;
  std::vector<SimulatedHub> hubs_;
  bool noise_ = false;
  double answerLoss_ = 0;
  double collisions_ = 0;
  std::minstd_rand faultRandom_;
  bool cablePulled_ = false;
  std::optional<boot::BootLoaderTarget> bootLoader_;

  // Touched by the serving thread only.
  PacketStream reader_;
  std::multimap<Clock::time_point, std::vector<std::uint8_t>> scheduled_;
  std::vector<std::uint8_t> output_;
  std::minstd_rand noiseRandom_{1};

  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace nuv::sim
