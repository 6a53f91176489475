#pragma once

#include <cstdint>
#include <ostream>

#include "link/NUVcomm.h"

namespace nuv::lumo_diag {

inline constexpr int kRangeCount = 50;

// Exit statuses of nuv-lumo-diag.
inline constexpr int kRanged = 0;    // the ranges were printed
inline constexpr int kNoHub = 1;     // no hub answered the discovery
inline constexpr int kNoSensor = 2;  // the first hub has no distance sensor on the bus
inline constexpr int kHubLost = 3;   // the hub stopped answering while ranging
inline constexpr int kUsage = 64;    // bad command line

// The distance-sensor diagnostic on a hub port that `comm` has open: discovers the
// hubs (which also sends each its start-up messages), identifies the distance sensor on
// `bus` (0 unless told otherwise) of the first hub, and if it is there initialises it
// and prints kRangeCount ranges in millimetres, one per line. Prints nothing when no hub
// answers. A read that fails during identification counts as no sensor; one that fails
// while ranging is thrown (LinkError). Returns one of the exit statuses above.
int runLumoDiag(NUVcomm& comm, std::ostream& out, std::uint8_t bus = 0);

}  // namespace nuv::lumo_diag
