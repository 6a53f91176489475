#pragma once

#include <cstdint>
#include <vector>

#include "protocol/NUVPacket.h"

namespace nuv::test {

// The wire bytes of `answer` as hub `source` sends it in reply to message `refNum`.
std::vector<std::uint8_t> answerBytes(NUVPacket& answer, int source, int refNum);

// The message number of a packet as written on the wire.
inline int msgNumOf(const std::vector<std::uint8_t>& written) { return written.at(6); }
// The packet type of a packet as written on the wire.
inline int typeOf(const std::vector<std::uint8_t>& written) {
  return written.at(8) | (written.at(9) << 8);
}

}  // namespace nuv::test
