/*
 * Judges how long each listed hub went without a packet while the console was Connected. start
 * sets the hubs' last-heard times, heard ends a gap and begins the next, starved looks at gaps
 * still open, and stop closes them all. Each of these asks blame, which excuses a long gap for a
 * link fault or a stall and otherwise returns the failure text.
 */
#include "tests/safety/KeepAliveWatch.h"

namespace nuv::safety {
namespace {

constexpr std::uint8_t kBroadcast = 255;

std::string hubText(std::uint8_t address) { return "hub at address " + std::to_string(address); }

}  // namespace

KeepAliveWatch::KeepAliveWatch(const Bench& bench, Figures& figures)
    : bench_(bench), figures_(figures) {}

void KeepAliveWatch::start(const std::vector<std::uint8_t>& hubs, Clock::time_point at) {
  watching_ = true;
  hubs_ = hubs;
  lastHeard_.clear();
  for (const std::uint8_t address : hubs_) lastHeard_[address] = at;
}

std::optional<std::string> KeepAliveWatch::stop(Clock::time_point at) {
  if (!watching_) return std::nullopt;
  watching_ = false;
  std::optional<std::string> failure;
  for (const std::uint8_t address : hubs_) {
    // The loop goes on after a failure so that the figures count every hub; only the first failure
    // is returned.
    if (auto gap = blame(address, lastHeard_[address], at, true); gap && !failure) failure = gap;
  }
  return failure;
}

std::optional<std::string> KeepAliveWatch::heard(std::uint8_t destination, Clock::time_point at) {
  if (!watching_) return std::nullopt;
  std::optional<std::string> failure;
  for (const std::uint8_t address : hubs_) {
    if (destination != address && destination != kBroadcast) continue;
    auto& last = lastHeard_[address];
    // A packet from before the start, or out of order, must not move the last-heard time back.
    if (at <= last) continue;
    if (auto gap = blame(address, last, at, true); gap && !failure) failure = gap;
    last = at;
  }
  return failure;
}

std::optional<std::string> KeepAliveWatch::starved(Clock::time_point now) {
  if (!watching_) return std::nullopt;
  for (const std::uint8_t address : hubs_) {
    // Not counted, because the same gap is counted once a packet or the stop ends it.
    if (auto gap = blame(address, lastHeard_[address], now, false)) return gap;
  }
  return std::nullopt;
}

std::optional<std::string> KeepAliveWatch::blame(std::uint8_t address, Clock::time_point from,
                                                 Clock::time_point to, bool counted) {
  if (counted) ++figures_.checks;
  const auto gap = to - from;
  if (gap <= kGuard) return std::nullopt;
  if (bench_.linkFaultBetween(address, from, to)) {
    if (counted) ++figures_.gapsOfFaultyHubs;
    return std::nullopt;
  }
  // Time the process stood still is taken off: 750 ms with a 200 ms stall leaves 550 and is
  // excused, with 100 ms it leaves 650 and is not.
  if (gap - stalls_.stalledBetween(from, to) <= kGuard) {
    if (counted) ++figures_.gapsOfStalls;
    return std::nullopt;
  }
  // Other hubs' faults do not excuse this gap; they are named as a clue to what held the console
  // up.
  std::string others;
  for (const std::uint8_t other : hubs_) {
    if (other != address && bench_.linkFaultBetween(other, from, to)) {
      others += (others.empty() ? "" : ", ") + hubText(other);
    }
  }
  return "while Connected, the " + hubText(address) + " received no packet for " +
         std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(gap).count()) +
         " ms" + (others.empty() ? "" : "; meanwhile answering late or not at all: " + others);
}

}  // namespace nuv::safety
