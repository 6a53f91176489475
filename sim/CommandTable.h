#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>

#include "protocol/NUVPacket.h"
#include "sim/HubState.h"

namespace nuv::sim {

// What a command handler works on: the hub's state, brought up to `now` (seconds since
// the hub started).
struct CommandContext {
  HubState& hub;
  double now;
};

using Answer = std::unique_ptr<NUVPacket>;
// Carries out one decoded request and returns its answer: ACK, the typed answer or NACK.
using CommandHandler = std::function<Answer(CommandContext&, const NUVPacket&)>;
using CommandTable = std::unordered_map<std::uint16_t, CommandHandler>;

// The handler of every packet type a simulated hub carries out, keyed by type. Types
// without a handler are refused with NackCode::kUnsupported.
const CommandTable& commandTable();

}  // namespace nuv::sim
