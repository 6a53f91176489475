#pragma once

#include <string>
#include <vector>

namespace nuv::safety {

// One step of a random run: a row of the table (an action or a fault) with the arguments
// drawn for it, then `dwellMs` in which the console runs on its own. Written
// "slider 0 2 1 16000 +12": the row's name, its arguments, the dwell.
struct Step {
  std::string row;
  std::vector<int> args;
  int dwellMs = 0;

  friend bool operator==(const Step&, const Step&) = default;
};

std::string stepText(const Step& step);
// The steps separated by "; ".
std::string planText(const std::vector<Step>& plan);
// Reads planText's form back; throws std::invalid_argument, naming the step, for a row
// that does not exist or arguments that do not fit it.
std::vector<Step> parsePlan(const std::string& text);

// A run as someone may ask for it again: "SEED: step; step; ...". The seed chooses the
// simulated chain's random faults; the steps are the plan.
struct Replay {
  unsigned seed = 1;
  std::vector<Step> plan;
};
std::string replayText(const Replay& replay);
Replay parseReplay(const std::string& text);

}  // namespace nuv::safety
