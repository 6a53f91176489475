/*
 * Works out when each guarded hub next needs a packet from two records, the last send to that hub
 * and the last broadcast, of which the later counts. guard() and add() choose the hubs and
 * noteSent() moves their times on. due(), nextDue() and dueAt() only read that state, so a hub
 * stays due until a send is noted.
 */
#include "link/KeepAliveGuard.h"

#include <algorithm>
#include <stdexcept>

namespace nuv {

void KeepAliveGuard::guard(std::vector<std::uint8_t> hubs, std::chrono::milliseconds interval,
                           Clock::time_point now) {
  // Checked before anything changes, so a refused interval leaves the earlier guard in force.
  if (interval <= std::chrono::milliseconds::zero()) {
    throw std::invalid_argument("a keep-alive interval must be longer than 0 ms");
  }
  hubs_.clear();
  interval_ = interval;
  for (const auto hub : hubs) add(hub, now);
}

bool KeepAliveGuard::add(std::uint8_t hub, Clock::time_point now) {
  if (std::find(hubs_.begin(), hubs_.end(), hub) != hubs_.end()) return false;
  hubs_.push_back(hub);
  // An older record wins over `now`, as remove() leaves it in place: at 500 ms, a hub last sent to
  // 400 ms ago falls due in 100 ms.
  lastSent_.try_emplace(hub, now);
  return true;
}

void KeepAliveGuard::remove(std::uint8_t hub) { std::erase(hubs_, hub); }

void KeepAliveGuard::noteSent(std::uint8_t destination, Clock::time_point at) {
  if (destination == kBroadcast) {
    lastBroadcast_ = at;
  } else {
    lastSent_[destination] = at;
  }
}

KeepAliveGuard::Clock::time_point KeepAliveGuard::lastSent(std::uint8_t hub) const {
  // Every guarded hub has a record.
  const auto last = lastSent_.at(hub);
  return lastBroadcast_ ? std::max(last, *lastBroadcast_) : last;
}

std::vector<std::uint8_t> KeepAliveGuard::due(Clock::time_point now,
                                              std::optional<std::uint8_t> except,
                                              Clock::duration overdue) const {
  std::vector<std::uint8_t> due;
  for (const auto hub : hubs_) {
    // With an interval of 500 ms and `overdue` 20 ms, a hub last sent to at 1000 ms is listed from
    // 1520 ms on.
    if (hub != except && now - lastSent(hub) >= interval_ + overdue) due.push_back(hub);
  }
  return due;
}

std::optional<KeepAliveGuard::Clock::time_point> KeepAliveGuard::nextDue(
    std::optional<std::uint8_t> except) const {
  std::optional<Clock::time_point> next;
  for (const auto hub : hubs_) {
    if (hub == except) continue;
    const auto at = lastSent(hub) + interval_;
    if (!next || at < *next) next = at;
  }
  return next;
}

std::optional<KeepAliveGuard::Clock::time_point> KeepAliveGuard::dueAt(std::uint8_t hub) const {
  if (std::find(hubs_.begin(), hubs_.end(), hub) == hubs_.end()) return std::nullopt;
  return lastSent(hub) + interval_;
}

}  // namespace nuv
