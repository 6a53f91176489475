#pragma once

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>

namespace nuv::safety {

// Notices when this process was not scheduled: a thread of its own sleeps 2 ms at a time
// and notes every sleep that overran by more than kStall. On a machine shared with builds,
// such a stall delays the console and the simulated hubs alike; a keep-alive gap that the
// stalls explain is the machine's, not the console's.
class StallMeter {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kStall{25};

  StallMeter();
  ~StallMeter();
  StallMeter(const StallMeter&) = delete;
  StallMeter& operator=(const StallMeter&) = delete;

  // How long the process stood still between `from` and `to`.
  [[nodiscard]] Clock::duration stalledBetween(Clock::time_point from, Clock::time_point to) const;

 private:
  struct Stall {
    Clock::time_point from, to;
  };
  void run();

  mutable std::mutex mutex_;
  std::deque<Stall> stalls_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace nuv::safety
