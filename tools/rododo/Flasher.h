#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <span>

#include "tools/rododo/BootLoaderLink.h"

namespace nuv::rododo {

// Programs `image` through the boot loader at the other end of `link`: ping, start at
// the application address the boot loader names, data in packets of at most `packetSize`
// bytes, status, verify by CRC-32, run. Writes one progress line per step (and per tenth
// of the data) to `progress`. Throws FlashFailure on the first failure; SerialError passes
// through.
void flashImage(BootLoaderLink& link, std::span<const std::uint8_t> image, std::size_t packetSize,
                std::ostream& progress);

}  // namespace nuv::rododo
