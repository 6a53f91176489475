#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <string>

namespace nuv::ctl {

// The hub and channel a device command addresses, from its positional arguments.
struct Target {
  int address = 0;
  int channel = 0;

  [[nodiscard]] std::uint8_t hub() const { return static_cast<std::uint8_t>(address); }
  [[nodiscard]] std::uint8_t number() const { return static_cast<std::uint8_t>(channel); }
};

// Adds the positional ADDR (0 to 255) and, when channelName is given, the positional
// channel number from 0 to lastChannel, described by `what`.
inline void addTargetOptions(CLI::App& command, Target& target, const std::string& channelName = "",
                             const std::string& what = "", int lastChannel = 0) {
  command.add_option("ADDR", target.address, "Address of the hub")
      ->required()
      ->check(CLI::Range(0, 255));
  if (!channelName.empty()) {
    command.add_option(channelName, target.channel, what)
        ->required()
        ->check(CLI::Range(0, lastChannel));
  }
}

}  // namespace nuv::ctl
