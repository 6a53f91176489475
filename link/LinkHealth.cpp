/*
 * Holds a sliding window of round-trip times, dropping the oldest beyond kKept, and works out each
 * statistic afresh when asked.
 */
#include "link/LinkHealth.h"

#include <algorithm>
#include <vector>

namespace nuv {

void RoundTripWindow::add(std::chrono::microseconds time) {
  times_.push_back(time);
  if (times_.size() > kKept) times_.pop_front();
}

std::optional<std::chrono::microseconds> RoundTripWindow::median() const {
  if (times_.empty()) return std::nullopt;
  std::vector<std::chrono::microseconds> sorted(times_.begin(), times_.end());
  // For an even count this is the upper middle, not an average: 10, 20, 30 and 40 give 30.
  const auto middle = sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2);
  std::nth_element(sorted.begin(), middle, sorted.end());
  return *middle;
}

std::optional<std::chrono::microseconds> RoundTripWindow::fastest() const {
  if (times_.empty()) return std::nullopt;
  return *std::min_element(times_.begin(), times_.end());
}

}  // namespace nuv
