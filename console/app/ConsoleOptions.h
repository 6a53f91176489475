#pragma once

#include <optional>
#include <string>

class QCoreApplication;

namespace nuv::console {

// The console's command line.
struct ConsoleOptions {
  std::optional<std::string> port;  // serial device to use instead of the found hub port
  bool simulate = false;            // serve simulated hubs in-process and connect to them
};

// Parses the command line; prints help or an error and exits on bad input.
ConsoleOptions parseConsoleOptions(const QCoreApplication& app);

// Whether the command line asks for the help or the version text.
bool asksForHelpOrVersion(int argc, const char* const* argv);

}  // namespace nuv::console
