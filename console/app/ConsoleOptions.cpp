/*
 * Turns the command line into a ConsoleOptions, and can also look through the raw arguments for a
 * help or version request. The parser needs an application object, while the raw scan works on
 * argv alone and so can run before one exists. Parsing may end the process instead of returning.
 */
#include "console/app/ConsoleOptions.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <string_view>

namespace nuv::console {

ConsoleOptions parseConsoleOptions(const QCoreApplication& app) {
  QCommandLineParser parser;
  parser.setApplicationDescription(
      "Bench-test console for NUV Corvane hubs: drive and read every motor, servo, pin and "
      "sensor of each hub on the serial bus.");
  parser.addHelpOption();
  parser.addVersionOption();
  const QCommandLineOption port(
      "port", "Use this serial device instead of the first port that leads to a hub.", "PATH");
  const QCommandLineOption simulate(
      "simulate",
      "Start two simulated hubs (a distance sensor, a Zent and a Kiro colour sensor on buses "
      "1 to 3 of the first) and use them instead of real hardware.");
  parser.addOption(port);
  parser.addOption(simulate);
  parser.process(app);

  ConsoleOptions options;
  if (parser.isSet(port)) options.port = parser.value(port).toStdString();
  options.simulate = parser.isSet(simulate);
  // One option names a real device and the other replaces it, so both together end the program
  // with exit code 2.
  if (options.port && options.simulate) {
    qCritical("--port and --simulate cannot be used together");
    std::exit(2);
  }
  return options;
}

bool asksForHelpOrVersion(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    // What follows "--" is positional, so "-- -h" asks for nothing.
    if (argument == "--") return false;
    for (const char* option : {"-h", "--help", "-?", "--help-all", "-v", "--version"}) {
      if (argument == option) return true;
    }
  }
  return false;
}

}  // namespace nuv::console
