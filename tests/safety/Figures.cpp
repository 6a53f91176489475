/*
 * Sums the counters of several random runs into one and prints them as text. add merges the maps
 * key by key, and print reads rows as the leading map, looking up each row's seconds beside its
 * count.
 */
#include "tests/safety/Figures.h"

#include <iomanip>

namespace nuv::safety {

void Figures::add(const Figures& other) {
  steps += other.steps;
  seeds += other.seeds;
  faults += other.faults;
  checks += other.checks;
  gapsOfFaultyHubs += other.gapsOfFaultyHubs;
  gapsOfStalls += other.gapsOfStalls;
  guardCutsExcused += other.guardCutsExcused;
  guardCutsAfterStops += other.guardCutsAfterStops;
  // A key not seen before starts at zero, so runs that met different rows or invariants merge
  // without preparation.
  for (const auto& [invariant, count] : other.ignored) ignored[invariant] += count;
  for (const auto& [row, count] : other.rows) rows[row] += count;
  for (const auto& [row, time] : other.rowSeconds) rowSeconds[row] += time;
}

void Figures::print(std::ostream& out, double seconds) const {
  out << "steps " << steps << ", seeds " << seeds << ", faults injected " << faults
      << ", invariant checks " << checks << " in " << std::fixed << std::setprecision(1) << seconds
      << " s\n";
  out << "keep-alive gaps over 600 ms left to the hub's own link fault " << gapsOfFaultyHubs
      << ", to the machine standing still " << gapsOfStalls << "\n";
  out << "hub guard cuts while Connected left to the hub's own link fault or a standstill "
      << guardCutsExcused << ", after a way out " << guardCutsAfterStops << "\n";
  // Left out when nothing was ignored, so the line's presence already says something.
  if (!ignored.empty()) {
    out << "ignored invariants seen broken at once:";
    for (const auto& [invariant, count] : ignored) out << " " << invariant << " " << count;
    out << "\n";
  }
  out << "steps per row (seconds):" << std::setprecision(1);
  for (const auto& [row, count] : rows) {
    // Uses find because operator[] would insert and is not available on a const map. A row without
    // a recorded time prints 0.0.
    const auto time = rowSeconds.find(row);
    out << " " << row << " " << count << " (" << (time != rowSeconds.end() ? time->second : 0)
        << ")";
  }
  out << "\n";
}

}  // namespace nuv::safety
