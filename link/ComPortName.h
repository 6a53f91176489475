#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace nuv {

// Windows names its serial ports COM1, COM2, ... Plain text functions, the same on every
// system, so the Windows paths are tested wherever the tests run.

// The number of a COM port name: 7 for "COM7", "com7" and "\\.\COM7"; nothing for any
// other text (a device path, "COM", "COM0", "COM7x").
[[nodiscard]] std::optional<unsigned> comPortNumber(std::string_view name);

// The name CreateFileW opens for a port: "\\.\COM12" for COM12 (the prefix is needed from
// COM10 on and harmless below), any other text as it is.
[[nodiscard]] std::string win32DevicePath(std::string_view name);

// What the firmware flasher's -c takes for a port: the number of a COM port ("5" for COM5),
// any other name (a device path) as it is.
[[nodiscard]] std::string flasherPortArgument(std::string_view name);

// The USB serial number in the instance id of a serial port's device, or nothing when the
// id carries none:
//  - FTDI's driver: FTDIBUS\VID_0403+PID_6015+DK0ABCDEA\0000 gives DK0ABCDE (the driver
//    appends the bridge's port letter, A for a single-port chip such as the FT230X);
//  - a USB device: USB\VID_2E8A&PID_000A\E66038B713 gives E66038B713; an id that Windows
//    made up because the device has no serial number (it holds '&') gives nothing.
[[nodiscard]] std::optional<std::string> serialNumberFromInstanceId(std::string_view instanceId);

}  // namespace nuv
