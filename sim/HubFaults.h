#pragma once

#include <chrono>
#include <cstdint>
#include <set>

namespace nuv::sim {

// Faults of one simulated hub's link: how it answers. Faults of its peripherals (a dead
// encoder, a stalled motor, a rail or temperature out of range, a missing IMU) live in its
// state, where its readings show them (MotorChannel::fault, HubState::fixedReadings, the
// chips on bus 0); SimulatedChain sets both kinds.
struct HubFaults {
  // Neither acts on nor answers anything, Discovery included, as if cut off the bus.
  bool silent = false;
  // Every answer goes out this much later (the hub acts at once).
  std::chrono::milliseconds answerDelay{0};
  // Every answer goes out with a wrong checksum byte.
  bool corruptChecksums = false;
  // Packet types refused with NACK (NackCode::kRefusedOnRequest) instead of carried out.
  std::set<std::uint16_t> refusedTypes;
};

}  // namespace nuv::sim
