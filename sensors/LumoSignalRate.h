#pragma once

#include <cstdint>

namespace nuv {

// The return-signal rate limit of the distance chip (register 0x44, 16 bits) in mega
// counts per second, as a fixed-point number with 7 fractional bits.

// The range of limits the chip accepts as meaningful: 0.0 to 51.99.
bool signalRateLimitIsValid(double limit_Mcps);
// limit * 128 truncated toward zero, kept to its low 16 bits in two's complement so
// that limits from 512 on and negative limits still give a register value; a limit that
// is not a finite number gives 0.
std::uint16_t encodeSignalRateLimit(double limit_Mcps);
double decodeSignalRateLimit(std::uint16_t registerValue);

}  // namespace nuv
