#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "link/NUVcomm.h"

namespace nuv {

// What the emergency stop achieved on one hub.
struct HubStop {
  std::uint8_t address = 0;
  // Every motor and servo disable was acknowledged by the hub.
  bool stopped = false;
  // Why not, when not: the first disable that failed and how.
  std::string reason;
};

// Disables motors 0-3 and servos 0-5 of every hub at `addresses` (ten exchanges a hub)
// and reports, per hub in the order given, whether the hub confirmed it.
//
// Silent hubs must not hold up the others: first every disable of every hub is sent once,
// back to back (hubs that answer first), and their answers are awaited together for one
// short wait (NUVcomm::sendEachOnce), so the quick round costs one round trip of the link
// however many hubs and disables; a hub that did not answer one is left for later. Then
// every disable still unconfirmed is sent again with all its retransmissions, except that a
// hub that let one disable's retransmissions all go unanswered gets each of its remaining
// unconfirmed disables once more, with the short wait, until it answers one (which restores
// the retransmissions). So every answering hub is stopped within the short wait (a few
// round trips on a network port), however many silent hubs there are, and a silent hub
// costs one disable's retransmissions (about 4 s), not ten.
// `afterQuickRound`, when given, hears how things stand once the answering hubs are done:
// the hubs not confirmed by then are retried next.
// Threads: runs on the thread that uses `comm` (NUVcomm serves one thread at a time); a
// program that must stop while another call holds that thread first cuts the exchange in
// flight short with comm.cancelExchanges(), which any thread may call (the console's E-STOP
// button, nuvctl's Ctrl-C).
std::vector<HubStop> stopEveryHub(
    NUVcomm& comm, std::span<const std::uint8_t> addresses,
    const std::function<void(const std::vector<HubStop>&)>& afterQuickRound = nullptr);

// The wait for the disables sent together in the first, quick round, and for each one
// sent once to a hub that did not answer a disable's retransmissions.
inline constexpr std::chrono::milliseconds kQuickStopWait{100};

}  // namespace nuv
