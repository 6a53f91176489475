#pragma once

#include <concepts>
#include <type_traits>

#include "protocol/NUVBytes.h"

namespace nuv {

// The value of `field` as the signed number of type T, two's complement on the wire (a
// 16-bit field with bit 15 set is negative): fields decode unsigned.
template <std::signed_integral T>
T signedValue(const NUVBytes& field) {
  return static_cast<T>(static_cast<std::make_unsigned_t<T>>(field.toUnsigned()));
}

}  // namespace nuv
