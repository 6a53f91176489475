#pragma once

#include <optional>
#include <string>

#include "console/core/HubSession.h"
#include "link/Acknowledgement.h"

namespace nuv::console {

// How the command just sent (`what`: "the power") went wrong, when the hub did not
// acknowledge it; nothing when it did. Runs on the hub I/O thread, right after the command.
inline std::optional<std::string> commandFailure(const HubSession& session, const char* what) {
  const auto failure = unacknowledged(session.commMod->lastOutcome());
  if (!failure) return std::nullopt;
  return failure->about(what);
}

}  // namespace nuv::console
