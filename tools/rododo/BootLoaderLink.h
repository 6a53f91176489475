#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "bootloader/Codes.h"
#include "bootloader/Frame.h"
#include "bootloader/FrameDecoder.h"
#include "link/SerialLine.h"

namespace nuv::rododo {

// How long to wait for answers and how often to ask.
struct LinkTiming {
  std::chrono::milliseconds answerTimeout{500};
  // Start erases the application area first.
  std::chrono::milliseconds startTimeout{5000};
  int attempts = 3;
};

// Request/answer exchanges with the boot loader over an open serial line. Every new
// request takes the next sequence number (0 to 255, then 0 again); a repeated request
// keeps its number, so the boot loader recognises it. Answers carrying another sequence
// number (late answers to an earlier attempt) and damaged frames are skipped.
class BootLoaderLink {
 public:
  explicit BootLoaderLink(SerialLine& line, LinkTiming timing = {});

  // Sends the request and returns the first answer with its sequence number. Sends it
  // again when none came within the timeout, `attempts` times in all; then throws
  // FlashFailure(kNoAnswer). SerialError passes through.
  boot::Frame exchange(boot::Command command, const std::vector<std::uint8_t>& payload = {});
  // The same with `attempts` sendings; nothing when no answer came.
  std::optional<boot::Frame> tryExchange(boot::Command command,
                                         const std::vector<std::uint8_t>& payload, int attempts);

  // How often exchange() sends a request.
  [[nodiscard]] int attempts() const { return timing_.attempts; }

 private:
  [[nodiscard]] std::chrono::milliseconds timeoutFor(boot::Command command) const;
  std::optional<boot::Frame> awaitAnswer(std::uint8_t sequence,
                                         SerialLine::Clock::time_point deadline);

  SerialLine& line_;
  LinkTiming timing_;
  boot::FrameDecoder decoder_;
  std::uint8_t nextSequence_ = 0;
};

}  // namespace nuv::rododo
