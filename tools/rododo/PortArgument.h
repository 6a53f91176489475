#pragma once

#include <string>

namespace nuv::rododo {

// The serial device that the -c argument names. On this system ports are device paths
// (/dev/ttyUSB0, /dev/pts/3), taken as given. A Windows port name ("7", "COM7", "com7")
// has no counterpart here (the hub's bridge is /dev/ttyUSB<n>, numbered independently), so
// it throws FlashFailure(kUsage) with a text that asks for the device path instead.
[[nodiscard]] std::string serialDeviceFor(const std::string& portArgument);

}  // namespace nuv::rododo
