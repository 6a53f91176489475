/*
 * Talks to a simulated chain over a pty as a real client would, writing encoded packets and
 * cutting the incoming bytes back into packets. Bytes read beyond the current packet wait in
 * pending_, which both receive methods empty before they read more.
 */
#include "tests/support/PtyClient.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <stdexcept>

#include "protocol/Registry.h"

namespace nuv::sim::test {

PtyClient::PtyClient(const std::string& path)
    : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC)), framer_(longestPacketLength()) {
  if (fd_ < 0) throw std::runtime_error("cannot open " + path);
  // Raw mode stops the terminal layer from echoing, translating or holding back bytes until a line
  // ends, which would spoil binary packets.
  termios settings{};
  ::tcgetattr(fd_, &settings);
  ::cfmakeraw(&settings);
  ::tcsetattr(fd_, TCSANOW, &settings);
}

PtyClient::~PtyClient() {
  if (fd_ >= 0) ::close(fd_);
}

Bytes PtyClient::send(NUVPacket& packet, std::uint8_t destination, std::uint8_t msgNum) {
  packet.header.destination = destination;
  packet.header.msgNum = msgNum;
  const Bytes bytes = packet.getPacketData();
  sendRaw(bytes);
  return bytes;
}

void PtyClient::sendRaw(const Bytes& bytes) {
  if (::write(fd_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    throw std::runtime_error("short write to the pty");
  }
}

bool PtyClient::waitReadable(std::chrono::milliseconds timeout) const {
  pollfd fd{fd_, POLLIN, 0};
  // poll also returns above 0 for a hangup or error alone, which is not data.
  return ::poll(&fd, 1, static_cast<int>(timeout.count())) > 0 && (fd.revents & POLLIN) != 0;
}

std::optional<Bytes> PtyClient::receivePacket(std::chrono::milliseconds timeout) {
  while (true) {
    while (!pending_.empty()) {
      const auto byte = pending_.front();
      pending_.pop_front();
      // Returns in the middle of the buffer; the remaining bytes stay queued for the next call.
      if (auto packet = framer_.push(byte)) return packet;
    }
    // The timeout starts anew for each wait, so it limits the gap between arrivals and not the
    // whole call.
    if (!waitReadable(timeout)) return std::nullopt;
    std::array<std::uint8_t, 512> buffer{};
    const ssize_t count = ::read(fd_, buffer.data(), buffer.size());
    if (count <= 0) return std::nullopt;
    pending_.insert(pending_.end(), buffer.begin(), buffer.begin() + count);
  }
}

Bytes PtyClient::receiveBytes(std::size_t count, std::chrono::milliseconds timeout) {
  // Takes everything already queued, even beyond `count`: with 20 bytes waiting and 8 asked for,
  // 20 come back.
  Bytes bytes(pending_.begin(), pending_.end());
  pending_.clear();
  while (bytes.size() < count && waitReadable(timeout)) {
    std::array<std::uint8_t, 512> buffer{};
    const ssize_t n = ::read(fd_, buffer.data(), std::min(buffer.size(), count - bytes.size()));
    if (n <= 0) break;
    bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + n);
  }
  return bytes;
}

// Takes the next packet whatever its number, so earlier answers must have been received first.
std::unique_ptr<NUVPacket> PtyClient::exchange(NUVPacket& packet, std::uint8_t destination,
                                               std::uint8_t msgNum) {
  send(packet, destination, msgNum);
  const auto answer = receivePacket();
  return answer ? decodePacket(*answer) : nullptr;
}

}  // namespace nuv::sim::test
