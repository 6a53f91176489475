#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "link/SerialLine.h"

namespace nuv {

// Which hubs must hear a packet at least about every `interval`, and when each was last
// sent one. Bookkeeping only, on the line's clock: NUVcomm sends the keep-alives it asks for.
class KeepAliveGuard {
 public:
  using Clock = SerialLine::Clock;
  static constexpr std::uint8_t kBroadcast = 255;
  static constexpr std::chrono::milliseconds kDefaultInterval{500};

  // Guards exactly `hubs` from `now` on, at `interval`. A hub never sent anything counts as
  // sent a packet at `now`. Throws std::invalid_argument for an interval of 0 or less.
  void guard(std::vector<std::uint8_t> hubs, std::chrono::milliseconds interval,
             Clock::time_point now);
  // Guards `hub` too, at the current interval; false when it was guarded already.
  bool add(std::uint8_t hub, Clock::time_point now);
  void remove(std::uint8_t hub);
  void clear() { hubs_.clear(); }
  [[nodiscard]] const std::vector<std::uint8_t>& hubs() const { return hubs_; }
  [[nodiscard]] std::chrono::milliseconds interval() const { return interval_; }

  // A packet went to `destination` at `at`; to every hub for kBroadcast.
  void noteSent(std::uint8_t destination, Clock::time_point at);

  // The guarded hubs, but `except`, that were sent nothing for `interval` plus `overdue`
  // by `now`, in the order guarded.
  [[nodiscard]] std::vector<std::uint8_t> due(Clock::time_point now,
                                              std::optional<std::uint8_t> except,
                                              Clock::duration overdue = {}) const;
  // When the first guarded hub, but `except`, falls due; nothing when there is none.
  [[nodiscard]] std::optional<Clock::time_point> nextDue(std::optional<std::uint8_t> except) const;
  // When `hub` falls due; nothing when it is not guarded.
  [[nodiscard]] std::optional<Clock::time_point> dueAt(std::uint8_t hub) const;

 private:
  [[nodiscard]] Clock::time_point lastSent(std::uint8_t hub) const;

  std::vector<std::uint8_t> hubs_;
  std::chrono::milliseconds interval_ = kDefaultInterval;
  std::map<std::uint8_t, Clock::time_point> lastSent_;
  std::optional<Clock::time_point> lastBroadcast_;
};

}  // namespace nuv
