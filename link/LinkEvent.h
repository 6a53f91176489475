#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "protocol/NUVPacket.h"

namespace nuv {

// One packet on the line during an exchange, for traffic views and logs. The bytes and the
// packet are valid only during the call that reports the event.
struct LinkEvent {
  enum class Kind {
    Sent,         // a transmission to the hubs
    Answer,       // the answer the exchange took
    Dropped,      // a good packet that was not the answer (late, another hub's, another type)
    BadChecksum,  // a frame whose checksum is wrong
    Undecodable,  // a frame with a good checksum that the catalogue cannot decode
  };
  Kind kind = Kind::Sent;
  std::span<const std::uint8_t> bytes;  // frame to checksum
  const NUVPacket* packet = nullptr;    // the packet sent or the one decoded; null otherwise
  std::uint8_t destination = 0;         // the hub the exchange is with (255: Discovery)
  std::optional<std::chrono::microseconds> roundTrip;  // an answer: since its transmission
};

// Hears every LinkEvent, on the thread that runs the exchange.
using LinkObserver = std::function<void(const LinkEvent&)>;

}  // namespace nuv
