#pragma once

#include <CLI/CLI.hpp>
#include <string>

namespace nuv::ctl {

// The help of a nested subcommand shows the whole command line that reaches it, the
// arguments of the commands above included: "nuvctl motor ADDR CH power [OPTIONS] P", not
// "nuvctl motor power [OPTIONS] P". Subcommands made after it is set inherit it.
class UsageFormatter : public CLI::Formatter {
 public:
  std::string make_usage(const CLI::App* app, std::string name) const override;
};

}  // namespace nuv::ctl
