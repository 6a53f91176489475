#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "console/core/ConnectionInfo.h"
#include "console/core/HubSession.h"
#include "device/EmergencyStop.h"
#include "link/LinkHealth.h"
#include "recording/Reading.h"

namespace nuv::console {

// The hub-side work of CONNECT, the tick's keep-alive and the E-STOP routine, run on the
// hub thread. Each returns what the window needs to know.

struct ConnectOutcome {
  enum class Kind {
    Found,          // hubs answered; `hubs` lists them
    NoHubPort,      // no USB serial port is a hub's
    CannotOpen,     // the port could not be opened; `reason` says why
    NoHubAnswered,  // the port opened, but no hub answered Discovery
    InBootLoader,   // no hub answered Discovery, but a boot loader answers on the port
    Cancelled,      // an emergency stop cut it short
  };
  Kind kind = Kind::NoHubAnswered;
  std::string reason;
  ConnectionInfo hubs;
  // Found: the stops of a repeated CONNECT, of the hubs live before (those that did not
  // answer the Discovery first, then those found again), and how each went.
  std::vector<HubStop> hubsStopped;
  // Hubs that may still be live wait for the E-STOP routine: after NoHubAnswered on the
  // port left open for it; after NoHubPort or CannotOpen it names them as not reached.
  bool hubsToStop = false;
};

// Opens the port, discovers the hubs, guards them (NUVcomm::guardHubs: each hears from us
// at least every 500 ms, whatever command runs), stops the hubs that may be live and did
// not answer, and reads hub 0's version. When no hub answers and none may be live, the port
// is closed and asked whether a boot loader answers on it (a hub left in its boot loader).
ConnectOutcome connectHubs(HubSession& session);

struct KeepAliveOutcome {
  bool serialFault = false;           // the port failed: the E-STOP routine must run
  bool cut = false;                   // a command cut the round short
  std::vector<bool> answering;        // by module number
  std::vector<HubLinkHealth> health;  // by module number, since CONNECT
  // Per hub: "keep-alive" 1 when answered (0 not), "motor alerts" when the status came.
  std::vector<Reading> readings;
  // The hubs whose status said their own keep-alive guard cut their outputs.
  std::vector<std::uint8_t> keepAliveTimedOut;
};

// KeepAlive then GetModuleStatus to every hub, in order.
KeepAliveOutcome keepAliveRound(HubSession& session);

// The E-STOP routine's hub work: ends the keep-alive guard, disables every motor and servo
// of every hub that may be live or did not confirm an earlier stop (answering hubs first,
// listed ones before the others) and closes the port. `afterQuickRound` hears how things
// stand once the answering hubs are done.
std::vector<HubStop> stopAllHubs(
    HubSession& session,
    const std::function<void(const std::vector<HubStop>&)>& afterQuickRound = nullptr);

// The addresses of the session's hubs, by module number.
std::vector<std::uint8_t> hubAddresses(const HubSession& session);

}  // namespace nuv::console
