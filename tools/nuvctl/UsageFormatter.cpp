/*
 * Builds the usage line of a nested subcommand by climbing from it to the program and setting the
 * names and positionals of the commands above in front; CLI11's own formatter then adds the rest.
 */
#include "tools/nuvctl/UsageFormatter.h"

#include <vector>

namespace nuv::ctl {

std::string UsageFormatter::make_usage(const CLI::App* app, std::string /*name*/) const {
  std::vector<const CLI::App*> chain;  // from the program down to `app`'s parent
  for (const CLI::App* above = app->get_parent(); above != nullptr; above = above->get_parent()) {
    chain.insert(chain.begin(), above);
  }
  std::string line;
  for (const CLI::App* command : chain) {
    if (!line.empty()) line += ' ';
    line += command->get_name();
    for (const CLI::Option* positional :
         command->get_options([](const CLI::Option* option) { return option->get_positional(); })) {
      line += ' ' + make_option_usage(positional);
    }
  }
  if (!line.empty()) line += ' ';
  // CLI11 gets this as the name: "nuvctl motor ADDR CH power" for `power`.
  return CLI::Formatter::make_usage(app, line + app->get_name());
}

}  // namespace nuv::ctl
