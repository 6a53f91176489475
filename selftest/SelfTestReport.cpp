/*
 * Turns the results of a self-test into words: an overall outcome, a tally, a warning and a
 * timestamp. Outcome and tally are computed from the list of checks on each call, so they follow
 * changes to it.
 */
#include "selftest/SelfTestReport.h"

#include <algorithm>
#include <ctime>

namespace nuv::selftest {

std::string_view verdictText(Verdict verdict) {
  switch (verdict) {
    case Verdict::Pass:
      return "PASS";
    case Verdict::Fail:
      return "FAIL";
    case Verdict::Skip:
      return "SKIP";
  }
  // Reached only by a value outside the enumerators.
  return "?";
}

std::string_view outcomeText(Outcome outcome) {
  switch (outcome) {
    case Outcome::Pass:
      return "PASS";
    case Outcome::Fail:
      return "FAIL";
    case Outcome::Incomplete:
      return "INCOMPLETE";
  }
  return "?";
}

Outcome SelfTestReport::outcome() const {
  // A failure outranks an E-STOP: one failed check followed by a stop is Fail, not Incomplete.
  // Skips count for neither.
  if (count(Verdict::Fail) > 0) return Outcome::Fail;
  return stoppedByEmergencyStop ? Outcome::Incomplete : Outcome::Pass;
}

int SelfTestReport::count(Verdict verdict) const {
  return static_cast<int>(std::count_if(checks.begin(), checks.end(), [verdict](const auto& check) {
    return check.verdict == verdict;
  }));
}

std::string countsText(const SelfTestReport& report) {
  return std::to_string(report.count(Verdict::Pass)) + " passed, " +
         std::to_string(report.count(Verdict::Fail)) + " failed, " +
         std::to_string(report.count(Verdict::Skip)) + " skipped";
}

std::string outputsWarning(const SelfTestReport& report) {
  return "hub " + std::to_string(report.hubAddress) +
         " did not confirm every switch-off: a motor or servo may still be enabled";
}

std::string isoTime(std::chrono::system_clock::time_point time) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  std::tm utc{};
  // gmtime_r fills the local struct instead of a shared static one, so concurrent calls do not
  // disturb each other.
  gmtime_r(&seconds, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

}  // namespace nuv::selftest
