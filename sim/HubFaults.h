#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace nuv::sim {

// Requests of one packet type that a hub refuses with NACK (NackCode::kRefusedOnRequest)
// instead of carrying them out: all of them, only those whose payload field `field` holds
// `value` (e.g. SetMotorChannelEnable with enabled = 0: the disables, while the enables are
// carried out), and only from the `fromNth` such request on (the earlier ones are carried
// out). Every matching request counts, retransmissions included.
struct Refusal {
  std::uint16_t type = 0;
  std::string field;  // empty: every request of the type
  std::uint64_t value = 0;
  unsigned fromNth = 1;
  unsigned matched = 0;  // matching requests so far; the hub counts them
};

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
  // What the hub refuses; a request that matches any of them is refused.
  std::vector<Refusal> refusals;
  // Acknowledges every Set of a setting (protocol/settings.def) but keeps the value it
  // held: only a read-back shows that it did not take it.
  bool keepsSettings = false;
};

}  // namespace nuv::sim
