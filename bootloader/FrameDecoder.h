#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "bootloader/Frame.h"

namespace nuv::boot {

// Cuts boot-loader frames out of a byte stream. Knows nothing of the transport and has no
// clock: bytes go in, whole frames with a good CRC come out, an unfinished frame waits
// for more bytes.
//
// Bytes before a start byte are dropped. A start byte whose frame announces a payload
// over kMaxPayload or ends in a wrong CRC is dropped alone and the search goes on from
// the next byte, so a frame that follows noise or a damaged frame is still found.
class FrameDecoder {
 public:
  // Adds `bytes` to what is buffered and returns every frame completed by them, in order.
  std::vector<Frame> feed(std::span<const std::uint8_t> bytes);

  // Bytes dropped so far while searching for frames.
  [[nodiscard]] std::size_t droppedBytes() const { return dropped_; }
  // Bytes held for a frame that is not complete yet.
  [[nodiscard]] std::size_t bufferedBytes() const { return buffer_.size(); }

 private:
  // Takes the frame at the front of the buffer, which holds a start byte, into `frames` or
  // drops that start byte; false when the frame is not complete yet.
  bool takeFront(std::vector<Frame>& frames);
  void drop(std::size_t count);

  std::vector<std::uint8_t> buffer_;
  std::size_t dropped_ = 0;
};

}  // namespace nuv::boot
