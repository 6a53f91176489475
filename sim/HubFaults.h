#pragma once

#include <chrono>
#include <cstdint>
#include <set>

namespace nuv::sim {

// Faults injected into one simulated hub.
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
