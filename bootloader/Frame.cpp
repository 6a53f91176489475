/*
 * Serialises a frame in wire order, refusing an oversized payload before any byte is built. An
 * empty payload gives 5 + 0 + 4 = 9 bytes.
 */
#include "bootloader/Frame.h"

#include <stdexcept>
#include <string>

#include "bootloader/Crc32.h"
#include "bootloader/LittleEndian.h"

namespace nuv::boot {

std::vector<std::uint8_t> encodeFrame(const Frame& frame) {
  if (frame.payload.size() > kMaxPayload) {
    throw std::invalid_argument("boot-loader frame payload of " +
                                std::to_string(frame.payload.size()) + " bytes is over " +
                                std::to_string(kMaxPayload));
  }
  std::vector<std::uint8_t> bytes;
  bytes.reserve(kHeaderSize + frame.payload.size() + kTrailerSize);
  bytes.push_back(kStartByte);
  bytes.push_back(frame.sequence);
  bytes.push_back(frame.code);
  appendLittleEndian(bytes, static_cast<std::uint32_t>(frame.payload.size()), 2);
  bytes.insert(bytes.end(), frame.payload.begin(), frame.payload.end());
  // The CRC is computed before its own bytes are appended; subspan(1) leaves out the start byte,
  // matching what FrameDecoder checks.
  appendLittleEndian(bytes, crc32(std::span(bytes).subspan(1)), kTrailerSize);
  return bytes;
}

}  // namespace nuv::boot
