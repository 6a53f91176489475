#pragma once

#include <string>

namespace nuv::rododo {

// The serial device that the -c argument names. On Linux ports are device paths
// (/dev/ttyUSB0, /dev/pts/3), taken as given. A Windows port name ("7", "COM7", "com7")
// has no counterpart here (the hub's bridge is /dev/ttyUSB<n>, numbered independently), so
// it throws FlashFailure(kUsage) with a text that asks for the device path instead.
// On Windows a bare number names its COM port (7 is COM7, as the console passes it) and
// every other argument is taken as given (COM7, \\.\COM7); see windowsPortFor.
[[nodiscard]] std::string serialDeviceFor(const std::string& portArgument);

// The Windows port the -c argument names: "COM7" for "7", the argument itself otherwise.
[[nodiscard]] std::string windowsPortFor(const std::string& portArgument);

}  // namespace nuv::rododo
