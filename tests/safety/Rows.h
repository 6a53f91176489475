#pragma once

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/safety/Plan.h"

namespace nuv::safety {

class Bench;
class Watch;

// What a row acts on.
struct Stage {
  Bench& bench;
  Watch& watch;
};

// One row of the random test's table: a user's action or a fault of the bench. A new
// feature of the console is one more row.
struct Row {
  std::string name;
  int weight;  // how often it is drawn, relative to the other rows
  bool fault;
  // The range of each argument drawn for it, both ends included.
  std::vector<std::pair<int, int>> args;
  // Carries it out. An action whose widget is not usable now (a disabled button, a panel
  // of a hub not connected) does nothing, as a click on it would.
  std::function<void(Stage&, const std::vector<int>&)> apply;
};

[[nodiscard]] const std::vector<Row>& rowTable();
// Throws std::invalid_argument for a name not in the table.
[[nodiscard]] const Row& rowNamed(const std::string& name);

// `count` steps drawn from `seed`: rows by weight, their arguments, their dwells. Rows
// named in `without` are never drawn (to look past a fault already known).
[[nodiscard]] std::vector<Step> drawPlan(unsigned seed, int count,
                                         const std::set<std::string>& without = {});

}  // namespace nuv::safety
