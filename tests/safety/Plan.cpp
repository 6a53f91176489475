/*
 * Turns plans into text and back, so that a failing random run can be repeated from one line. A
 * step is a row name, its arguments and a dwell, steps are joined by semicolons, and a replay puts
 * the seed and a colon in front. The printed form is accepted by the parsers: "7: NAME 2 100 +50"
 * gives seed 7 and one step with arguments 2 and 100 and a dwell of 50 ms.
 */
#include "tests/safety/Plan.h"

#include <sstream>
#include <stdexcept>

#include "tests/safety/Rows.h"

namespace nuv::safety {
namespace {

Step parseStep(const std::string& text) {
  std::istringstream in(text);
  Step step;
  if (!(in >> step.row)) throw std::invalid_argument("an empty step");
  const Row& row = rowNamed(step.row);
  for (std::string token; in >> token;) {
    try {
      // The plus sign alone marks the dwell, so it may stand anywhere after the name; without one
      // the step keeps its default.
      if (token.front() == '+') {
        step.dwellMs = std::stoi(token.substr(1));
      } else {
        step.args.push_back(std::stoi(token));
      }
    } catch (const std::logic_error&) {
      // std::stoi throws for text and for numbers beyond int, and both end here.
      throw std::invalid_argument("\"" + text + "\": \"" + token + "\" is not a number");
    }
  }
  if (step.args.size() != row.args.size()) {
    throw std::invalid_argument("\"" + text + "\": " + step.row + " takes " +
                                std::to_string(row.args.size()) + " arguments");
  }
  return step;
}

}  // namespace

std::string stepText(const Step& step) {
  std::string text = step.row;
  for (const int arg : step.args) text += " " + std::to_string(arg);
  return text + " +" + std::to_string(step.dwellMs);
}

std::string planText(const std::vector<Step>& plan) {
  std::string text;
  for (const auto& step : plan) text += (text.empty() ? "" : "; ") + stepText(step);
  return text;
}

std::vector<Step> parsePlan(const std::string& text) {
  std::vector<Step> plan;
  std::istringstream in(text);
  for (std::string part; std::getline(in, part, ';');) {
    // Blank parts are skipped, so a trailing semicolon adds no step.
    if (part.find_first_not_of(" \t\n") == std::string::npos) continue;
    plan.push_back(parseStep(part));
  }
  return plan;
}

std::string replayText(const Replay& replay) {
  return std::to_string(replay.seed) + ": " + planText(replay.plan);
}

Replay parseReplay(const std::string& text) {
  const auto colon = text.find(':');
  if (colon == std::string::npos) {
    throw std::invalid_argument("a replay reads \"SEED: step; step; ...\"");
  }
  Replay replay;
  try {
    replay.seed = static_cast<unsigned>(std::stoul(text.substr(0, colon)));
  } catch (const std::logic_error&) {
    throw std::invalid_argument("the replay's seed \"" + text.substr(0, colon) +
                                "\" is not a number");
  }
  replay.plan = parsePlan(text.substr(colon + 1));
  return replay;
}

}  // namespace nuv::safety
