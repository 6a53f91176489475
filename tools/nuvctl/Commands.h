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
void addMotorCommand(CLI::App& app, const GlobalOptions& options, Action& action);
void addServoCommand(CLI::App& app, const GlobalOptions& options, Action& action);
void addDioCommand(CLI::App& app, const GlobalOptions& options, Action& action);
void addAdcCommand(CLI::App& app, const GlobalOptions& options, Action& action);
void addVersionCommand(CLI::App& app, const GlobalOptions& options, Action& action);
void addAddressCommand(CLI::App& app, const GlobalOptions& options, Action& action);
void addEstopCommand(CLI::App& app, const GlobalOptions& options, Action& action);
void addI2CCommand(CLI::App& app, const GlobalOptions& options, Action& action);
void addImuCommand(CLI::App& app, const GlobalOptions& options, Action& action);
void addSelfTestCommand(CLI::App& app, const GlobalOptions& options, Action& action);
void addSettingsCommand(CLI::App& app, const GlobalOptions& options, Action& action);
void addFlashCommand(CLI::App& app, const GlobalOptions& options, Action& action);
void addHistoryCommand(CLI::App& app, const GlobalOptions& options, Action& action);
// The --db option of the commands that use the self-test history.
void addDatabaseOption(CLI::App& command, std::optional<std::string>& db);

}  // namespace nuv::ctl
