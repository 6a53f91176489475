#pragma once

#include <QString>
#include <chrono>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "tests/safety/Figures.h"
#include "tests/safety/Plan.h"
#include "tests/safety/Watch.h"

namespace nuv::safety {

// Where the bench finds the flasher and a firmware image, and the invariants whose
// violations are only counted (to look past one already known; never in a real run).
struct TrialSetup {
  QString flasherDirectory;
  QString firmwareImage;
  std::set<std::string> ignored;
};

struct TrialResult {
  std::optional<Violation> violation;
  int failedAfter = -1;  // the step after which it showed (its index in the plan)
  int stepsRun = 0;
};

// Runs the plan on a fresh bench (the chain seeded with replay.seed), the invariants
// checked after every step, until a violation, the end of the plan or `timeUp()`.
TrialResult runTrial(const Replay& replay, const TrialSetup& setup, Figures& figures,
                     const std::function<bool()>& timeUp);

// The shortest plan found, within `budget`, that still breaks `invariant` when replayed:
// steps are deleted and the rest re-run from the seed.
struct Shrunk {
  Replay replay;
  Violation violation;
  int replays = 0;
};
Shrunk shrink(const Replay& failing, const Violation& violation, const TrialSetup& setup,
              std::chrono::seconds budget);

}  // namespace nuv::safety
