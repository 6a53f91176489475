/*
 * Serves a simulated boot loader on the master side of a pseudo-terminal from one thread. Bytes
 * read there go to the target, and its reply is cut back into frames so that a chosen one can be
 * damaged before it is written out. The thread sleeps in poll() without a timeout, so stop() wakes
 * it through the eventfd and joins it. After that join nothing else touches the target, and the
 * reference that stop() returns can be read without a lock.
 */
#include "tests/e2e/PtyBootLoader.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <system_error>
#include <utility>
#include <vector>

#include "bootloader/FrameDecoder.h"

namespace nuv::boot::test {
namespace {

[[noreturn]] void throwErrno(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

void writeAll(int fd, const std::vector<std::uint8_t>& bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {  // the master is non-blocking: wait for room
      pollfd room{fd, POLLOUT, 0};
      ::poll(&room, 1, -1);
      continue;
    }
    if (n <= 0) return;  // the far side is gone; the flasher reports what it misses
    // A write may take only part of the bytes; the loop goes on from the first one not yet
    // written.
    written += static_cast<std::size_t>(n);
  }
}

}  // namespace

PtyBootLoader::PtyBootLoader(FlashLayout layout, TargetFault fault, AnswerDamage damage)
    : target_(layout, fault), damage_(std::move(damage)), wake_(::eventfd(0, EFD_CLOEXEC)) {
  if (wake_.get() < 0) throwErrno("eventfd");
  server_ = std::thread([this] { serve(); });
}

PtyBootLoader::~PtyBootLoader() { stop(); }

const BootLoaderTarget& PtyBootLoader::stop() {
  if (server_.joinable()) {
    const std::uint64_t one = 1;
    // The eventfd's counter stays readable until it is read, so a signal sent before the thread
    // reaches poll() is not lost.
    [[maybe_unused]] const auto written = ::write(wake_.get(), &one, sizeof one);
    server_.join();
  }
  return target_;
}

// Waits in poll() for bytes or the stop signal; anything else on the master ends serving.
void PtyBootLoader::serve() {
  std::array<std::uint8_t, 4096> chunk{};
  FrameDecoder answers;
  for (;;) {
    std::array<pollfd, 2> watched{{{pty_.masterFd(), POLLIN, 0}, {wake_.get(), POLLIN, 0}}};
    if (::poll(watched.data(), watched.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (watched[1].revents != 0 || (watched[0].revents & POLLIN) == 0) return;
    const ssize_t count = ::read(pty_.masterFd(), chunk.data(), chunk.size());
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (count <= 0) return;
    const auto received = std::span(chunk).first(static_cast<std::size_t>(count));
    for (const Frame& answer : answers.feed(target_.onBytes(received))) {
      std::vector<std::uint8_t> bytes = encodeFrame(answer);
      // An empty damage_ is tested first because calling an empty std::function throws.
      if (damage_ && damage_(answer)) bytes.back() ^= 0x01;
      writeAll(pty_.masterFd(), bytes);
    }
  }
}

}  // namespace nuv::boot::test
