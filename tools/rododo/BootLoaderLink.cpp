/*
 * Sends one boot loader request at a time and waits for the frame that carries the same sequence
 * number, sending again when the time runs out. exchange() turns a missing answer into a
 * FlashFailure, while tryExchange() returns an empty optional. The decoder and the sequence
 * counter are kept between calls.
 */
#include "tools/rododo/BootLoaderLink.h"

#include <string>
#include <utility>

#include "tools/rododo/FlashFailure.h"

namespace nuv::rododo {

BootLoaderLink::BootLoaderLink(SerialLine& line, LinkTiming timing)
    : line_(line), timing_(timing) {}

boot::Frame BootLoaderLink::exchange(boot::Command command,
                                     const std::vector<std::uint8_t>& payload) {
  if (auto answer = tryExchange(command, payload, timing_.attempts)) {
    return *std::move(answer);
  }
  throw FlashFailure(kNoAnswer, "the boot loader did not answer the " +
                                    std::string(boot::commandName(command)) + " request (" +
                                    std::to_string(timing_.attempts) + " attempts, " +
                                    std::to_string(timeoutFor(command).count()) + " ms each)");
}

std::optional<boot::Frame> BootLoaderLink::tryExchange(boot::Command command,
                                                       const std::vector<std::uint8_t>& payload,
                                                       int attempts) {
  // All attempts send the same bytes under one sequence number, so a late answer to the first
  // attempt still satisfies the second.
  const boot::Frame request{nextSequence_++, static_cast<std::uint8_t>(command), payload};
  const auto bytes = boot::encodeFrame(request);
  for (int attempt = 0; attempt < attempts; ++attempt) {
    line_.write(bytes);
    // Each attempt gets a full timeout of its own: 3 attempts at 200 ms wait up to about 600 ms.
    if (auto answer = awaitAnswer(request.sequence, line_.now() + timeoutFor(command))) {
      return answer;
    }
  }
  return std::nullopt;
}

std::chrono::milliseconds BootLoaderLink::timeoutFor(boot::Command command) const {
  return command == boot::Command::Start ? timing_.startTimeout : timing_.answerTimeout;
}

std::optional<boot::Frame> BootLoaderLink::awaitAnswer(std::uint8_t sequence,
                                                       SerialLine::Clock::time_point deadline) {
  for (;;) {
    // Rounding up turns a remaining 0.4 ms into a wait of 1 ms; truncation would give 0 and end
    // the wait early.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - line_.now());
    if (left.count() <= 0) {
      return std::nullopt;
    }
    if (!line_.waitReadable(left)) {
      continue;
    }
    for (boot::Frame& frame : decoder_.feed(line_.readAvailable())) {
      // Frames with another sequence number, such as late answers to an earlier request, are
      // dropped, and the wait continues until the same deadline.
      if (frame.sequence == sequence) {
        return std::move(frame);
      }
    }
  }
}

}  // namespace nuv::rododo
