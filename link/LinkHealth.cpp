/*
 * Keeps the latest round-trip times of a hub and finds their median.
 */
#include "link/LinkHealth.h"

#include <algorithm>
#include <vector>

namespace nuv {

void HubLinkHealth::addRoundTrip(std::chrono::microseconds time) {
  roundTrips.push_back(time);
  // The 65th time drops the oldest.
  if (roundTrips.size() > kRoundTripsKept) roundTrips.pop_front();
}

std::optional<std::chrono::microseconds> HubLinkHealth::medianRoundTrip() const {
  if (roundTrips.empty()) return std::nullopt;
  std::vector<std::chrono::microseconds> sorted(roundTrips.begin(), roundTrips.end());
  // With an even count this is the upper middle: 10, 20, 30, 40 gives 30.
  const auto middle = sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2);
  std::nth_element(sorted.begin(), middle, sorted.end());
  return *middle;
}

}  // namespace nuv
