#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>

namespace nuv {

// How the exchanges with one hub went since the counts were last reset.
struct HubLinkHealth {
  // Round-trip times kept for the median.
  static constexpr std::size_t kRoundTripsKept = 64;

  // False once an exchange with the hub ended without an answer, until one succeeds.
  bool answering = true;
  unsigned exchanges = 0;
  unsigned retransmissions = 0;  // transmissions beyond the first of an exchange
  unsigned noAnswers = 0;        // exchanges that ended without an answer
  unsigned badChecksums = 0;     // frames with a wrong checksum during its exchanges
  unsigned droppedAnswers = 0;   // answers that were not the one awaited (late, other type)
  std::deque<std::chrono::microseconds> roundTrips;  // most recent last

  void addRoundTrip(std::chrono::microseconds time);
  // The median of the kept round-trip times; nothing before the first answer.
  [[nodiscard]] std::optional<std::chrono::microseconds> medianRoundTrip() const;
};

}  // namespace nuv
