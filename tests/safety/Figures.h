#pragma once

#include <map>
#include <ostream>
#include <string>

namespace nuv::safety {

// What a random run did, printed at its end.
struct Figures {
  long steps = 0;
  long seeds = 0;
  long faults = 0;  // fault rows carried out
  long checks = 0;  // invariant evaluations
  // Keep-alive gaps not held against the console: the hub's own link fault explained
  // them, or the machine stood still (StallMeter).
  long gapsOfFaultyHubs = 0;
  long gapsOfStalls = 0;
  // Cuts by a hub's own guard while the console was Connected, each explained by the hub's
  // link fault or the machine standing still; and hubs whose guard cut what a way out left.
  long guardCutsExcused = 0;
  long guardCutsAfterStops = 0;
  std::map<std::string, long> ignored;  // violations of ignored invariants, by invariant
  std::map<std::string, long> rows;     // steps per row, no-ops included
  // Seconds spent per row: the step, its dwell and the checks after it.
  std::map<std::string, double> rowSeconds;

  void add(const Figures& other);
  void print(std::ostream& out, double seconds) const;
};

}  // namespace nuv::safety
