#pragma once

#include <cstdint>
#include <ostream>

#include "link/NUVcomm.h"
#include "tools/ExitStatus.h"

namespace nuv::lumo_diag {

inline constexpr int kRangeCount = 50;

// The distance-sensor diagnostic on a hub port that `comm` has open: discovers the
// hubs (which also sends each its start-up messages), identifies the distance sensor on
// `bus` (0 unless told otherwise) of the first hub, and if it is there initialises it and prints
// kRangeCount ranges in millimetres, one per line. Prints nothing when no hub answers. When the hub
// reports that no chip answered at the sensor's address, that is no sensor ("False",
// then "No sensor found, quitting..."); any other failure (the hub not answering or
// refusing) is the hub's and is thrown (LinkError), during identification as while
// ranging. Returns the exit status (tools/ExitStatus.h).
int runLumoDiag(NUVcomm& comm, std::ostream& out, std::uint8_t bus = 0);

}  // namespace nuv::lumo_diag
