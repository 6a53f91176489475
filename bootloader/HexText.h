#pragma once

#include <cstdint>
#include <string>

namespace nuv::boot {

// `value` as 8 upper-case hex digits without prefix: 0x1A2B3C4D gives "1A2B3C4D".
[[nodiscard]] std::string hexDigits(std::uint32_t value);

}  // namespace nuv::boot
