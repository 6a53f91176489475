#pragma once

#include <chrono>
#include <ostream>

#include "link/LinkEvent.h"
#include "protocol/WireLine.h"

namespace nuv {

// The line that logs `event`, `t` seconds after the log began: direction "out" for a
// transmission, "in" for everything received, decoded fields where there is a packet.
WireLine wireLineOf(const LinkEvent& event, double t);

// Writes every event it hears as a JSON line to a stream, flushed per line (a log that
// survives a crash up to its last packet). Use as the exchange object's observer.
class PacketLog {
 public:
  // `out` must outlive the log.
  explicit PacketLog(std::ostream& out) : out_(out) {}

  void operator()(const LinkEvent& event);

 private:
  std::ostream& out_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace nuv
