/*
 * Addresses an answer to destination 0 with its command's number, then encodes it.
 */
#include "tests/support/HubPackets.h"

namespace nuv::test {

std::vector<std::uint8_t> answerBytes(NUVPacket& answer, int source, int refNum) {
  answer.header.destination = 0;
  answer.header.source = source;
  answer.header.refNum = refNum;
  return answer.getPacketData();
}

}  // namespace nuv::test
