/*
 * Runs a plan on a bench of its own and, when it breaks an invariant, searches for a shorter plan
 * that breaks the same one. runTrial applies a step, lets the bench run for the dwell and has the
 * Watch judge the result, stopping at the first violation. shrink feeds it candidate plans through
 * stillFails, again from the same seed, and goes on from the shortest that still fails.
 */
#include "tests/safety/Trial.h"

#include <QApplication>
#include <QMessageBox>
#include <algorithm>

#include "tests/safety/Bench.h"
#include "tests/safety/Rows.h"

namespace nuv::safety {
namespace {

using Clock = std::chrono::steady_clock;

// Message boxes the console opened (a CONNECT that found no hub, a flash that failed):
// the technician reads and closes them.
void closeMessageBoxes() {
  for (auto* widget : QApplication::topLevelWidgets()) {
    if (auto* box = qobject_cast<QMessageBox*>(widget); box != nullptr && box->isVisible()) {
      box->close();
    }
  }
}

// Whether `plan` still breaks `invariant`; `failing` then holds the plan up to the failure.
std::optional<Violation> stillFails(const Replay& candidate, const std::string& invariant,
                                    const TrialSetup& setup, Replay& failing) {
  Figures ignored;
  const auto result = runTrial(candidate, setup, ignored, [] { return false; });
  // A candidate that breaks another invariant is turned down, or the search could wander off to a
  // different failure.
  if (!result.violation || result.violation->invariant != invariant) return std::nullopt;
  failing = candidate;
  // failedAfter is an index, so a failure after step 4 keeps 5 steps; what came later had no part
  // in it.
  failing.plan.resize(static_cast<std::size_t>(result.failedAfter) + 1);
  return result.violation;
}

}  // namespace

TrialResult runTrial(const Replay& replay, const TrialSetup& setup, Figures& figures,
                     const std::function<bool()>& timeUp) {
  Bench bench({replay.seed, setup.flasherDirectory, setup.firmwareImage});
  // Declared after the bench it watches, so it is destroyed first.
  Watch watch(bench, figures, setup.ignored);
  Stage stage{bench, watch};
  ++figures.seeds;
  TrialResult result;
  for (std::size_t k = 0; k < replay.plan.size() && !timeUp(); ++k) {
    const Step& step = replay.plan[k];
    const Row& row = rowNamed(step.row);
    const auto began = Clock::now();
    ++figures.steps;
    ++figures.rows[row.name];
    if (row.fault) ++figures.faults;
    row.apply(stage, step.args);
    bench.run(std::chrono::milliseconds(step.dwellMs));
    closeMessageBoxes();
    watch.afterStep();
    figures.rowSeconds[row.name] += std::chrono::duration<double>(Clock::now() - began).count();
    result.stepsRun = static_cast<int>(k) + 1;
    if (watch.violation()) {
      result.violation = watch.violation();
      result.failedAfter = static_cast<int>(k);
      return result;
    }
  }
  // Reached at the end of the plan and when time is up. A violation found here is put down to the
  // last step run.
  watch.finish();
  if (watch.violation()) {
    result.violation = watch.violation();
    result.failedAfter = result.stepsRun - 1;
  }
  return result;
}

Shrunk shrink(const Replay& failing, const Violation& violation, const TrialSetup& setup,
              std::chrono::seconds budget) {
  const auto end = Clock::now() + budget;
  Shrunk best{failing, violation, 0};
  // Deletes chunks of steps, halving the chunk until single steps, as long as the rest
  // still fails the same way.
  std::size_t chunks = 2;
  while (best.replay.plan.size() > 1 && Clock::now() < end) {
    const auto& plan = best.replay.plan;
    // A plan of 16 steps is tried without 8 at a time, then 4, 2 and 1, if nothing can be removed.
    const std::size_t size = std::max<std::size_t>(1, plan.size() / chunks);
    bool removed = false;
    for (std::size_t start = 0; start < plan.size() && Clock::now() < end; start += size) {
      Replay candidate{best.replay.seed, {}};
      for (std::size_t k = 0; k < plan.size(); ++k) {
        if (k < start || k >= start + size) candidate.plan.push_back(plan[k]);
      }
      if (candidate.plan.empty()) continue;
      ++best.replays;
      Replay shorter;
      if (const auto again = stillFails(candidate, violation.invariant, setup, shorter)) {
        best.replay = std::move(shorter);
        best.violation = *again;
        // One chunk fewer keeps the chunk size about the same: 10 steps in 5 chunks lose 2, and 8
        // steps in 4 chunks are again cut by 2.
        chunks = std::max<std::size_t>(chunks - 1, 2);
        removed = true;
        break;
      }
    }
    if (removed) continue;
    // Every single step was tried and is needed, or the time ran out.
    if (size == 1) break;
    chunks = std::min(chunks * 2, best.replay.plan.size());
  }
  return best;
}

}  // namespace nuv::safety
