#pragma once

#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdint>
#include <optional>

#include "tools/nuvctl/SwitchOn.h"

namespace nuv::ctl {

// What --hold [SECONDS] asked for: nothing, a hold of a given length, or one until a signal.
struct HoldOption {
  bool given = false;
  std::optional<std::chrono::milliseconds> duration;

  // The hold of the output's hub, when asked for.
  [[nodiscard]] std::optional<Hold> forHub(std::uint8_t hub) const;
};

// Adds --hold [SECONDS] to a command that enables an output.
void addHoldOption(CLI::App& command, HoldOption& hold);

// The sentence the --help of such a command ends with.
inline constexpr const char* kGuardHelp =
    "The hub's own guard cuts the output about 2.5 s after nuvctl ends (hub firmware disables "
    "every motor and servo when it hears no packet for that long); --hold keeps it running.";

}  // namespace nuv::ctl
