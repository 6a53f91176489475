#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace nuv::boot {

// A firmware image names its version with kVersionMarker followed by the text itself.
inline constexpr std::string_view kVersionMarker = "NUVFW:";
// The hub reports its version in a field of this many bytes; longer texts are cut.
inline constexpr std::size_t kMaxVersionLength = 40;

// The version text a hub running `image` reports. The text follows the first kVersionMarker
// in the image and runs up to the first byte that is not printable ASCII (0x20 to 0x7E;
// normally the terminating zero byte), at most kMaxVersionLength characters. Images
// without the marker, or with nothing printable after it, report
// "custom firmware crc " + the image's CRC-32 in 8 upper-case hex digits.
[[nodiscard]] std::string firmwareVersionText(std::span<const std::uint8_t> image);

}  // namespace nuv::boot
