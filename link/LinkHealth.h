#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>

namespace nuv {

// The most recent round-trip times, for their median.
class RoundTripWindow {
 public:
  static constexpr std::size_t kKept = 64;

  void add(std::chrono::microseconds time);
  // The median of the kept times; nothing before the first.
  [[nodiscard]] std::optional<std::chrono::microseconds> median() const;
  // The shortest of the kept times; nothing before the first.
  [[nodiscard]] std::optional<std::chrono::microseconds> fastest() const;

 private:
  std::deque<std::chrono::microseconds> times_;  // most recent last
};

// How the exchanges with one hub went since the counts were last reset.
struct HubLinkHealth {
  // False once an exchange with the hub ended without an answer, until one succeeds.
  bool answering = true;
  unsigned exchanges = 0;
  unsigned retransmissions = 0;  // transmissions beyond the first of an exchange
  unsigned noAnswers = 0;        // exchanges that ended without an answer
  unsigned badChecksums = 0;     // frames with a wrong checksum during its exchanges
  unsigned droppedAnswers = 0;   // answers that were not the one awaited (late, other type)
  // Exchanges whose wait for an answer was made longer than asked, to the link's round
  // trip (NUVcomm::stretchedWait): a slow link, such as a network port.
  unsigned stretchedWaits = 0;
  RoundTripWindow roundTrips;

  void addRoundTrip(std::chrono::microseconds time) { roundTrips.add(time); }
  // The median of the kept round-trip times; nothing before the first answer.
  [[nodiscard]] std::optional<std::chrono::microseconds> medianRoundTrip() const {
    return roundTrips.median();
  }
};

}  // namespace nuv
