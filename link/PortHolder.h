#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace nuv {

// The program that holds the advisory lock (flock) of a serial device, as the system
// lists it in /proc/locks.
struct PortHolder {
  pid_t pid = 0;
  std::string program;  // its command name; empty when the system does not tell
};

// The holder of the lock on the device at `path`; unset when the device has no lock or the
// system does not say who holds it.
[[nodiscard]] std::optional<PortHolder> portHolder(const std::string& path);

// The text of the PortInUseError for the device at `path`, naming its holder when known.
[[nodiscard]] std::string portInUseMessage(const std::string& path,
                                           const std::optional<PortHolder>& holder);

}  // namespace nuv
