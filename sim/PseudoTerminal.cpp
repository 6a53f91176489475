/*
 * Opens a pseudo-terminal pair and keeps it usable while clients come and go. The constructor gets
 * a non-blocking master, then opens the slave by the path the master reports and makes it raw
 * through that held descriptor. A failed call while opening or configuring throws
 * std::system_error with errno, while releaseStaleExclusivity gives up quietly.
 */
#include "sim/PseudoTerminal.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <array>
#include <cerrno>
#include <system_error>
#include <utility>

namespace nuv::sim {
namespace {

[[noreturn]] void throwErrno(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// Bytes pass unchanged both ways: no echo, no line editing, no CR/LF translation.
void makeRaw(int fd) {
  termios settings{};
  // The current settings come first because cfmakeraw changes only some of the flags and leaves
  // the rest as they were.
  if (::tcgetattr(fd, &settings) != 0) throwErrno("tcgetattr on the pseudo-terminal");
  ::cfmakeraw(&settings);
  ::cfsetispeed(&settings, B460800);
  ::cfsetospeed(&settings, B460800);
  if (::tcsetattr(fd, TCSANOW, &settings) != 0) throwErrno("tcsetattr on the pseudo-terminal");
}

}  // namespace

PseudoTerminalMaster openPseudoTerminalMaster(int extraFlags) {
  PseudoTerminalMaster master{UniqueFd(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | extraFlags)),
                              {}};
  if (!master.fd.valid()) throwErrno("posix_openpt");
  // The slave can't be opened before grantpt and unlockpt have both succeeded, so its path is
  // handed out only after them.
  if (::grantpt(master.fd.get()) != 0) throwErrno("grantpt");
  if (::unlockpt(master.fd.get()) != 0) throwErrno("unlockpt");
  std::array<char, 128> name{};
  if (::ptsname_r(master.fd.get(), name.data(), name.size()) != 0) throwErrno("ptsname_r");
  master.slavePath = name.data();
  return master;
}

PseudoTerminal::PseudoTerminal() {
  PseudoTerminalMaster master = openPseudoTerminalMaster(O_NONBLOCK);
  master_ = std::move(master.fd);
  slavePath_ = std::move(master.slavePath);
  heldSlave_ = UniqueFd(::open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!heldSlave_.valid()) throwErrno("opening the pseudo-terminal slave");
  makeRaw(heldSlave_.get());
}

void PseudoTerminal::releaseStaleExclusivity() {
  int exclusive = 0;
  // Returns at once after close() or when exclusive mode is off, so the lock is tried only when
  // there is something to lift.
  if (!heldSlave_.valid() || ::ioctl(heldSlave_.get(), TIOCGEXCL, &exclusive) != 0 ||
      exclusive == 0) {
    return;
  }
  // A living client holds the lock from before it set TIOCEXCL until after it cleared it.
  if (::flock(heldSlave_.get(), LOCK_EX | LOCK_NB) != 0) return;
  ::ioctl(heldSlave_.get(), TIOCNXCL);
  ::flock(heldSlave_.get(), LOCK_UN);
}

void PseudoTerminal::close() {
  master_.reset();
  heldSlave_.reset();
}

}  // namespace nuv::sim
