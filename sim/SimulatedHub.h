#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "protocol/NUVPacket.h"
#include "sim/HubConfig.h"
#include "sim/HubFaults.h"
#include "sim/HubState.h"
#include "sim/i2c/ChipKind.h"

namespace nuv::sim {

// One simulated hub: its state, the faults injected into it and how it answers a request.
// Times are in seconds since the hub started. Not thread-safe; SimulatedChain locks.
class SimulatedHub {
 public:
  // Throws std::invalid_argument for an address outside 1 to 254, a version text longer
  // than HubConfig::kMaxVersionLength or a chip on a bus that does not exist.
  explicit SimulatedHub(const HubConfig& config);

  [[nodiscard]] std::uint8_t address() const { return state_.module.address; }

  // Carries out a request addressed to this hub and returns its answer: ACK, the typed
  // answer the catalogue expects, or NACK (a refused type, an unsupported one, or a
  // channel or value out of range; see NackCode). The answer's header is filled: source
  // = the hub's address when the request came, destination = the request's source,
  // refNum = the request's msgNum, msgNum = the hub's own running count.
  std::unique_ptr<NUVPacket> handle(const NUVPacket& request, double now);

  // Brings the time-dependent state (motor positions, current alerts, the keep-alive
  // timeout of HubConfig) up to `now`.
  void advanceTo(double now);

  // Plugs a chip of `kind` into `bus` at its fixed address, replacing any chip there.
  void attachChip(std::uint8_t bus, ChipKind kind);
  void setInputLevel(std::uint8_t pin, bool level);

  [[nodiscard]] HubState& state() { return state_; }
  [[nodiscard]] const HubState& state() const { return state_; }

  HubFaults faults;

  // The hub starts its firmware afresh (a new image runs): every setting back to its
  // power-up value, every output off.
  void restart();

 private:
  // Whether one of faults.refusals refuses `request`; counts it for each that matches.
  bool refuses(const NUVPacket& request);
  // Gives every setting of protocol/settings.def its power-up value, through the hub's
  // own commands.
  void powerUpSettings();
  // Runs the motors from the last update to `now`.
  void runMotorsTo(double now);

  HubState state_;
  std::uint8_t nextMsgNum_ = 0;
  std::optional<double> keepAliveTimeout_;  // seconds
  std::optional<double> lastPacket_;        // unset until a packet arms the guard
};

}  // namespace nuv::sim
