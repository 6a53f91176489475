/*
 * Records when the process was held up and answers how much of a given span was lost to it. The
 * background thread adds late naps to a list that stalledBetween reads under the same mutex, and
 * the destructor ends the thread through an atomic flag and waits for it.
 */
#include "tests/safety/StallMeter.h"

#include <algorithm>

namespace nuv::safety {
namespace {

constexpr std::chrono::milliseconds kNap{2};
// Stalls older than this can no longer explain a gap anyone asks about.
constexpr std::chrono::seconds kKept{120};

}  // namespace

// The thread starts using the mutex, list and flag at once, which works because thread_ is
// declared last and so initialised after them.
StallMeter::StallMeter() : thread_([this] { run(); }) {}

StallMeter::~StallMeter() {
  stopping_ = true;
  thread_.join();
}

void StallMeter::run() {
  while (!stopping_) {
    const auto before = Clock::now();
    std::this_thread::sleep_for(kNap);
    const auto after = Clock::now();
    // A nap of up to 27 ms passes as normal. One of 40 ms is kept as a stall of 38 ms, without the
    // 2 ms that were asked for.
    if (after - before <= kNap + kStall) continue;
    const std::lock_guard lock(mutex_);
    stalls_.push_back({before + kNap, after});
    while (!stalls_.empty() && after - stalls_.front().to > kKept) stalls_.pop_front();
  }
}

StallMeter::Clock::duration StallMeter::stalledBetween(Clock::time_point from,
                                                       Clock::time_point to) const {
  const std::lock_guard lock(mutex_);
  Clock::duration stalled{0};
  for (const auto& stall : stalls_) {
    // Counts just the part inside the span: a stall from 10 to 50 ms adds 20 to a span that starts
    // at 30.
    const auto begin = std::max(from, stall.from);
    const auto end = std::min(to, stall.to);
    if (end > begin) stalled += end - begin;
  }
  return stalled;
}

}  // namespace nuv::safety
