/*
 * Collects stream bytes in one buffer and repeatedly resolves its front, either into a frame or by
 * skipping a byte, until more input is needed.
 */
#include "bootloader/FrameDecoder.h"

#include <algorithm>

#include "bootloader/Crc32.h"
#include "bootloader/LittleEndian.h"

namespace nuv::boot {

std::vector<Frame> FrameDecoder::feed(std::span<const std::uint8_t> bytes) {
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
  std::vector<Frame> frames;
  for (;;) {
    const auto start = std::find(buffer_.begin(), buffer_.end(), kStartByte);
    drop(static_cast<std::size_t>(start - buffer_.begin()));
    // True from takeFront means the buffer shrank, so the loop always ends.
    if (buffer_.empty() || !takeFront(frames)) {
      return frames;
    }
  }
}

bool FrameDecoder::takeFront(std::vector<Frame>& frames) {
  if (buffer_.size() < kHeaderSize) {
    return false;
  }
  const std::span<const std::uint8_t> buffered(buffer_);
  const std::size_t length = *LittleEndianReader(buffered.subspan(3)).field(2);
  // Checked before waiting for the payload, so a false start byte cannot hold up the stream for a
  // huge length: 1028 passes, 1029 is dropped.
  if (length > kMaxPayload) {
    drop(1);
    return true;
  }
  const std::size_t frameSize = kHeaderSize + length + kTrailerSize;
  if (buffer_.size() < frameSize) {
    return false;
  }
  const auto covered = buffered.subspan(1, kHeaderSize - 1 + length);
  const auto sent = *LittleEndianReader(buffered.subspan(kHeaderSize + length)).field(kTrailerSize);
  if (crc32(covered) != sent) {
    drop(1);
    return true;
  }
  const auto payload = buffered.subspan(kHeaderSize, length);
  // payload is a view into buffer_, so it must be copied before the erase, which also bypasses
  // drop() to keep accepted bytes out of dropped_.
  frames.push_back(Frame{buffer_[1], buffer_[2], {payload.begin(), payload.end()}});
  buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(frameSize));
  return true;
}

void FrameDecoder::drop(std::size_t count) {
  buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(count));
  dropped_ += count;
}

}  // namespace nuv::boot
