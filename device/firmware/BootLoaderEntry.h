#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "link/ftdi/FtdiAccess.h"

namespace nuv {

// Waits on the calling thread; tests record the waits instead.
using Pause = std::function<void(std::chrono::milliseconds)>;

inline constexpr int kBridgeBaudRate = 115200;
inline constexpr std::chrono::milliseconds kCbusStepPause{100};

// Lists the FTDI devices and looks for the hub's FT230X, printing each step to `out`. For
// every device and every field (serial number, then description) in list order: a field
// that contains "FT230X" prints "element: <field>" and "serial: <serial number>" and makes
// that device the choice, so the last match wins; any other field prints "looking for the
// FT230X". Devices whose fields cannot be read print why and are left out. Prints "no FTDI
// devices found" or "did not find FT230X but found other FTDI parts" when there is no
// choice. Throws FtdiError when the list cannot be had.
std::optional<std::string> findFt230x(FtdiAccess& ftdi, std::ostream& out);

// Puts the hub behind the FT230X with that serial number into its boot loader: opens it at
// 115200 baud, CBUS bit-bang with both pins outputs and high (3), then writes 0, 1 and 3
// with 100 ms between, prints "board is in program mode, LED should not be flashing" and
// closes it. Throws FtdiError (after closing) when a step fails.
void enterBootLoader(FtdiAccess& ftdi, const std::string& serialNumber, const Pause& pause,
                     std::ostream& out);

}  // namespace nuv
