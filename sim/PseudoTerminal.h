#pragma once

#include <string>

#include "sim/UniqueFd.h"

namespace nuv::sim {

// A new pseudo-terminal's master side, granted and unlocked, and the path of its slave
// device. PseudoTerminal below and the tests' own far ends of a line open theirs so.
struct PseudoTerminalMaster {
  UniqueFd fd;
  std::string slavePath;  // e.g. /dev/pts/7
};
// Opens one with O_RDWR | O_NOCTTY | O_CLOEXEC and `extraFlags` (O_NONBLOCK, say). Throws
// std::system_error when the system has no pseudo-terminal to give.
PseudoTerminalMaster openPseudoTerminalMaster(int extraFlags = 0);

// A new pseudo-terminal pair in raw mode: the simulator serves the master side, a client
// opens the slave device at slavePath().
//
// The pair keeps a slave descriptor of its own open for its whole life. Without it the
// master would see a hang-up (and endless readable-with-error polls) whenever the last
// client closes the slave, and the raw settings would be lost; with it a client may open,
// close and reopen the slave as often as it likes. That descriptor is never read, so every
// byte the master writes reaches the client.
class PseudoTerminal {
 public:
  // Throws std::system_error when the system has no pseudo-terminal to give.
  PseudoTerminal();

  // Non-blocking master descriptor; -1 once closed.
  [[nodiscard]] int masterFd() const { return master_.get(); }
  // The slave device path, e.g. /dev/pts/7; stays set after close().
  [[nodiscard]] const std::string& slavePath() const { return slavePath_; }
  [[nodiscard]] bool isOpen() const { return master_.valid(); }

  // Closes both sides; a client that has the slave open sees a hang-up.
  void close();

  // Clients open the slave exclusively: an advisory lock (flock) and TIOCEXCL. One that
  // died without clearing TIOCEXCL (killed outright) would leave the slave refusing every
  // later opener but root, since the held descriptor keeps the terminal alive; its lock
  // died with it. This lifts TIOCEXCL when no lock holder is left. Call it now and then.
  void releaseStaleExclusivity();

 private:
  UniqueFd master_;
  UniqueFd heldSlave_;
  std::string slavePath_;
};

}  // namespace nuv::sim
