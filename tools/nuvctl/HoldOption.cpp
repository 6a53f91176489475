/*
 * Turns the text after --hold into a HoldOption while the command line is parsed, and later pairs
 * it with a hub address as the Hold to carry out. Without --hold there is no Hold at all; with a
 * bare --hold there is one whose duration stays empty.
 */
#include "tools/nuvctl/HoldOption.h"

#include <cmath>
#include <string>
#include <vector>

namespace nuv::ctl {

std::optional<Hold> HoldOption::forHub(std::uint8_t hub) const {
  if (!given) return std::nullopt;
  return Hold{hub, duration};
}

void addHoldOption(CLI::App& command, HoldOption& hold) {
  command
      .add_option_function<std::vector<std::string>>(
          "--hold",
          [&hold](const std::vector<std::string>& values) {
            hold.given = true;
            if (values.empty() || values.front().empty()) return;
            double seconds = 0;
            try {
              std::size_t used = 0;
              seconds = std::stod(values.front(), &used);
              // stod stops at the first character it cannot use, so "5s" would pass as 5. Text
              // left over becomes NAN, which fails both comparisons of the range check below and
              // is refused there.
              if (used != values.front().size()) seconds = NAN;
            } catch (const std::exception&) {
              seconds = NAN;
            }
            // A day at most: beyond it, Ctrl-C ends a hold without a number just as well.
            if (!(seconds > 0 && seconds <= 86400)) {
              throw CLI::ValidationError("--hold", "SECONDS is a number above 0 and up to 86400");
            }
            // 2.5 becomes 2500 ms; the largest value, 86400, gives 86400000, which still fits a
            // 32-bit long.
            hold.duration = std::chrono::milliseconds(std::lround(seconds * 1000));
          },
          "Keep the hub alive for SECONDS (a KeepAlive every 500 ms, as the console does), "
          "then disable the output and confirm it; without SECONDS until Ctrl-C. Ctrl-C or a "
          "signal ends the hold early, disabling the output")
      ->expected(0, 1)
      ->type_name("[SECONDS]");
}

}  // namespace nuv::ctl
