#pragma once

#include <chrono>
#include <string>

namespace nuv {

// The boot loader's line speed (the flasher's too).
inline constexpr unsigned kBootLoaderBaudRate = 230400;

// Whether a boot loader answers on the local serial device `device`: one Ping at the boot
// loader's speed, answered with Info within `wait`. For a hub port on which no hub answered
// Discovery: a hub left in its boot loader (a flash that did not finish) answers this and
// nothing else. The device must not be open elsewhere; a network port, or a device that
// cannot be opened, gives false. Never throws.
bool answersAsBootLoader(const std::string& device,
                         std::chrono::milliseconds wait = std::chrono::milliseconds(300));

}  // namespace nuv
