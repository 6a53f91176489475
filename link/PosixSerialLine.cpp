#include "link/PosixSerialLine.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>

#include "link/PortHolder.h"
#include "link/PortPermission.h"

namespace nuv {
namespace {

constexpr const char* kDisconnected = "the device was disconnected";

struct BaudRate {
  unsigned rate;
  speed_t speed;
};
constexpr BaudRate kBaudRates[] = {
    {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},
    {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600},
};

// Termios takes its own speed constants instead of plain numbers; a rate missing from the table
// gives nullopt.
std::optional<speed_t> speedFor(unsigned rate) {
  for (const auto& entry : kBaudRates) {
    if (entry.rate == rate) return entry.speed;
  }
  return std::nullopt;
}

// Raw bytes at `speed` 8N1 without flow control. VMIN 1 with a non-blocking descriptor:
// a read with nothing waiting fails with EAGAIN, so a read of zero bytes means a hang-up.
bool applyLineSettings(int fd, speed_t speed) {
  termios settings{};
  if (::tcgetattr(fd, &settings) != 0) {
    return false;
  }
  ::cfmakeraw(&settings);
  // CLOCAL ignores the modem status lines, so a missing carrier does not block or hang up the
  // line; CREAD enables the receiver.
  settings.c_cflag |= CLOCAL | CREAD;
  // The raw mode set above does not touch stop bits, hardware flow control, IXOFF or IXANY, so
  // leftovers of an earlier user of the tty are cleared here.
  settings.c_cflag &= ~(CSTOPB | CRTSCTS);
  settings.c_iflag &= ~(IXOFF | IXANY);
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
  return ::cfsetispeed(&settings, speed) == 0 && ::cfsetospeed(&settings, speed) == 0 &&
         ::tcsetattr(fd, TCSANOW, &settings) == 0;
}

// Asserts DTR and RTS where the device has modem lines; a pseudo-terminal has none.
void raiseModemLines(int fd) {
  int lines = TIOCM_DTR | TIOCM_RTS;
  ::ioctl(fd, TIOCMBIS, &lines);
}

// Asks the driver to pass received bytes on at once instead of holding them for its latency
// timer (16 ms on FTDI bridges, paid on every answer). Drivers without the setting keep theirs.
void requestLowLatency(int fd) {
  serial_struct info{};
  if (::ioctl(fd, TIOCGSERIAL, &info) == 0 && (info.flags & ASYNC_LOW_LATENCY) == 0) {
    info.flags |= ASYNC_LOW_LATENCY;
    ::ioctl(fd, TIOCSSERIAL, &info);
  }
}

bool meansDisconnected(int error) { return error == EIO || error == ENXIO || error == ENODEV; }

}  // namespace

// Without an eventfd (poll() ignores a negative descriptor) waits cannot be interrupted.
PosixSerialLine::PosixSerialLine(unsigned baudRate)
    : wakeFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), baudRate_(baudRate) {
  if (!supportsBaudRate(baudRate)) {
    // The destructor does not run when a constructor throws, so the eventfd has to be closed by
    // hand.
    if (wakeFd_ >= 0) ::close(wakeFd_);
    throw std::invalid_argument("unsupported baud rate " + std::to_string(baudRate));
  }
}

bool PosixSerialLine::supportsBaudRate(unsigned baudRate) { return speedFor(baudRate).has_value(); }

PosixSerialLine::~PosixSerialLine() {
  close();
  if (wakeFd_ >= 0) ::close(wakeFd_);
}

void PosixSerialLine::open(const std::string& path) {
  close();
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    if (error == EACCES || error == EPERM) {
      throw SerialError(permissionDeniedMessage(path, owningGroupName(path)));
    }
    // A tty another program made exclusive (TIOCEXCL) refuses every other opener.
    if (error == EBUSY) throw PortInUseError(portInUseMessage(path, portHolder(path)));
    throw SerialError("Cannot open " + path + ": " + std::strerror(error));
  }
  // The lock comes before anything that touches the line: a second opener must not change
  // the first one's settings or drop its input, let alone send a byte. The lock dies with
  // its holder, however that ends; TIOCEXCL keeps other openers out where the system
  // honours it (it does not stop root, the lock does).
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK) throw PortInUseError(portInUseMessage(path, portHolder(path)));
    throw SerialError("Cannot lock " + path + ": " + std::strerror(error));
  }
  ::ioctl(fd, TIOCEXCL);
  fd_ = fd;
  path_ = path;
  if (!applyLineSettings(fd_, *speedFor(baudRate_))) {
    failWithErrno("not usable as a serial line", errno);
  }
  raiseModemLines(fd_);
  requestLowLatency(fd_);
  if (::tcflush(fd_, TCIFLUSH) != 0) {
    failWithErrno("discarding stale input failed", errno);
  }
}

void PosixSerialLine::close() {
  if (fd_ >= 0) {
    // A device that others keep open (the simulator's pseudo-terminal) would stay exclusive.
    ::ioctl(fd_, TIOCNXCL);
    ::close(fd_);
    fd_ = -1;
  }
}

bool PosixSerialLine::isOpen() const { return fd_ >= 0; }

void PosixSerialLine::write(std::span<const std::uint8_t> bytes) {
  requireOpen();
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
    if (written > 0) {
      // The kernel may take only part: of 10 bytes with 6 accepted, the last 4 go round again.
      bytes = bytes.subspan(static_cast<std::size_t>(written));
      continue;
    }
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written < 0 && errno != EAGAIN) {
      failWithErrno("write failed", errno);
    }
    // The limit applies to each stall, not to the whole write, so a slow device that keeps taking
    // bytes is not cut off.
    if (!pollFor(POLLOUT, kWriteStallTimeout)) {
      fail("the device stopped taking bytes");
    }
  }
}

bool PosixSerialLine::waitReadable(std::chrono::milliseconds timeout) {
  requireOpen();
  return pollFor(POLLIN, timeout);
}

void PosixSerialLine::interruptWait() {
  const std::uint64_t one = 1;
  // The eventfd keeps its count until it is read, so a signal sent while nobody waits ends the
  // next wait for input. Several signals before that add up and are cleared by one read.
  [[maybe_unused]] const auto written = ::write(wakeFd_, &one, sizeof one);
}

std::vector<std::uint8_t> PosixSerialLine::readAvailable() {
  requireOpen();
  std::vector<std::uint8_t> bytes;
  std::array<std::uint8_t, 512> chunk{};
  for (;;) {
    const ssize_t count = ::read(fd_, chunk.data(), chunk.size());
    if (count > 0) {
      bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + count);
    } else if (count == 0) {
      fail(kDisconnected);
    } else if (errno == EAGAIN) {
      return bytes;
    } else if (errno != EINTR) {
      failWithErrno("read failed", errno);
    }
  }
}

void PosixSerialLine::discardInput() {
  requireOpen();
  if (::tcflush(fd_, TCIFLUSH) != 0) {
    failWithErrno("discarding input failed", errno);
  }
  // Bytes the driver had not yet handed to the line discipline escape the flush.
  readAvailable();
}

void PosixSerialLine::requireOpen() const {
  if (fd_ < 0) {
    throw SerialError("The serial line is not open");
  }
}

bool PosixSerialLine::pollFor(short events, std::chrono::milliseconds timeout) {
  // A negative timeout counts as zero, which still polls once.
  const auto deadline = Clock::now() + std::max(timeout, std::chrono::milliseconds{0});
  for (;;) {
    const auto left =
        std::max(std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()),
                 std::chrono::milliseconds{0});
    // Only waits for input can be interrupted.
    std::array<pollfd, 2> watched{{{fd_, events, 0}, {events == POLLIN ? wakeFd_ : -1, POLLIN, 0}}};
    // The time left is rounded up: with 0.4 ms to go poll gets 1 ms, where rounding down to 0
    // would spin until the deadline.
    const int ready = ::poll(watched.data(), watched.size(), static_cast<int>(left.count()));
    if (ready > 0) {
      // Checked before readiness, so a hang-up counts as a disconnection even when input is still
      // waiting.
      if ((watched[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
        fail(kDisconnected);
      }
      // The device goes first: when input and a wake-up arrive together this returns true, and the
      // wake-up stays pending for the next wait for input.
      if (watched[0].revents != 0) return true;
      std::uint64_t count = 0;
      [[maybe_unused]] const auto drained = ::read(wakeFd_, &count, sizeof count);
      return false;
    }
    if (ready == 0 && Clock::now() >= deadline) {
      return false;
    }
    if (ready < 0 && errno != EINTR) {
      failWithErrno("waiting for the device failed", errno);
    }
  }
}

void PosixSerialLine::fail(const std::string& reason) {
  const std::string text = "Serial port " + path_ + ": " + reason;
  close();
  throw SerialError(text);
}

void PosixSerialLine::failWithErrno(const std::string& action, int error) {
  fail(meansDisconnected(error) ? std::string(kDisconnected) + " (" + std::strerror(error) + ")"
                                : action + ": " + std::strerror(error));
}

}  // namespace nuv
