#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/safety/Bench.h"
#include "tests/safety/Figures.h"
#include "tests/safety/StallMeter.h"

namespace nuv::safety {

// The "keep-alive" invariant: while the console is Connected, every hub it lists receives
// a packet at least every 600 ms, as a hub whose own keep-alive guard is set to 600 ms
// needs. It is told from the times of the packets in the simulated chain's wire log.
// The hubs' own guard (2500 ms, on as on a real hub) is the witness beside it: see the
// "guard" invariant of Watch.
//
// A gap is not held against the console when the hub itself did not answer in time
// (silent, late, the cable pulled) or when the process stood still (StallMeter).
class KeepAliveWatch {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kGuard{600};

  KeepAliveWatch(const Bench& bench, Figures& figures);

  // CONNECT found `hubs`: each must hear from the console from `at` on.
  void start(const std::vector<std::uint8_t>& hubs, Clock::time_point at);
  // The watch ends at `at` (a stop, a CONNECT, a close clicked); the gaps up to then.
  [[nodiscard]] std::optional<std::string> stop(Clock::time_point at);
  // A packet to `destination` (255: to every hub) arrived at `at`; the gap it ends, when
  // too long.
  [[nodiscard]] std::optional<std::string> heard(std::uint8_t destination, Clock::time_point at);
  // A hub that has heard nothing for too long by `now`, before any packet ends the gap.
  [[nodiscard]] std::optional<std::string> starved(Clock::time_point now);
  // How long the process stood still between `from` and `to`.
  [[nodiscard]] Clock::duration stalledBetween(Clock::time_point from, Clock::time_point to) const {
    return stalls_.stalledBetween(from, to);
  }

 private:
  // The gap of `address` from `from` to `to`, when the console is to blame for it;
  // `counted` notes the gaps excused in the figures.
  std::optional<std::string> blame(std::uint8_t address, Clock::time_point from,
                                   Clock::time_point to, bool counted);

  const Bench& bench_;
  Figures& figures_;
  StallMeter stalls_;
  bool watching_ = false;
  std::vector<std::uint8_t> hubs_;
  std::map<std::uint8_t, Clock::time_point> lastHeard_;
};

}  // namespace nuv::safety
