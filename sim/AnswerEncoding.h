#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "protocol/NUVPacket.h"

namespace nuv::sim {

// Lets `packet` carry only the first `keptBytes` bytes of its last payload field, as a
// hub sends variable-length data (the I2C read status): sets the header's length so.
void shortenLastField(NUVPacket& packet, std::size_t keptBytes);

// The packet's bytes on the wire, frame to checksum, cut to the header's length when
// that is shorter than the record (shortenLastField).
std::vector<std::uint8_t> encodeAnswer(NUVPacket& packet);

}  // namespace nuv::sim
