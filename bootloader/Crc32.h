#pragma once

#include <cstdint>
#include <span>

namespace nuv::boot {

// CRC-32 as used by zip and Ethernet (reflected polynomial 0xEDB88320, initial value and
// final XOR 0xFFFFFFFF). "123456789" gives 0xCBF43926. Frames end with it, and the verify
// step compares it over the whole written image.
[[nodiscard]] std::uint32_t crc32(std::span<const std::uint8_t> bytes);

}  // namespace nuv::boot
