#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <nlohmann/json.hpp>

#include "tools/nuvctl/Session.h"

namespace nuv::ctl {

// What the chosen subcommand does; returns the exit status or throws Failure.
using Action = std::function<int()>;

// Each adds one subcommand whose callback sets `action`.
void addPortsCommand(CLI::App& app, const GlobalOptions& options, Action& action);
void addDiscoverCommand(CLI::App& app, const GlobalOptions& options, Action& action);
void addSendCommand(CLI::App& app, const GlobalOptions& options, Action& action);

}  // namespace nuv::ctl
