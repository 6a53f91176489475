#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/core/HubRounds.h"

namespace nuv::console {

inline constexpr const char* kConnected = "Connected";
inline constexpr const char* kDisconnected = "Disconnected";
// A CONNECT that found the hub port answered by a boot loader instead of a hub.
inline constexpr const char* kInBootLoaderText =
    "the hub is in its boot loader: flash it or power-cycle it";

// The status text after a keep-alive round: "Connected", or the hubs that did not answer,
// "No answer from module 1 (address 3)".
std::string connectionStatus(const std::vector<bool>& answering,
                             const std::vector<std::uint8_t>& addresses);

// A hub as the notes name it, given the listed hubs' addresses by module number:
// "module 1 (address 3)", or "the hub at address 5 (no longer listed)".
std::string hubName(std::uint8_t address, const std::vector<std::uint8_t>& modules);

// The note while the E-STOP routine runs, given how far it got (nothing yet: empty).
std::string stoppingNote(const std::vector<HubStop>& soFar,
                         const std::vector<std::uint8_t>& modules);
// The note once a stop ended: empty when every hub confirmed, else each hub that did not,
// with what went wrong; those hubs may still be live.
std::string stopNote(const std::vector<HubStop>& stops, const std::vector<std::uint8_t>& modules);

// The note when the status of the hubs at `addresses` said that their own keep-alive guard
// cut their outputs: "KEEP-ALIVE GUARD FIRED: module 0 (address 2): its keep-alive guard ...".
std::string keepAliveTimedOutNote(const std::vector<std::uint8_t>& addresses,
                                  const std::vector<std::uint8_t>& modules);

// The message of a CONNECT that found no hub to talk to.
std::string connectFailureText(const ConnectOutcome& outcome);

}  // namespace nuv::console
