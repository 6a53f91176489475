#pragma once

namespace nuv {

// 128-bit integers: wide enough for every field up to 15 bytes and for the 14-byte
// reads of the sensor drivers, so no value is cut down to 64 bits.
__extension__ using Int128 = __int128;
__extension__ using UInt128 = unsigned __int128;

}  // namespace nuv
