#pragma once

#include <functional>
#include <string>
#include <thread>

#include "bootloader/BootLoaderTarget.h"
#include "bootloader/Frame.h"
#include "sim/PseudoTerminal.h"
#include "sim/UniqueFd.h"

namespace nuv::boot::test {

// Picks the answers that the line damages on their way back (their CRC arrives wrong).
// Called on the serving thread, once per answer in the order they are sent.
using AnswerDamage = std::function<bool(const Frame& answer)>;

// A BootLoaderTarget served on a pseudo-terminal by a thread of its own, so a real
// flasher can open devicePath() like a hub's port. Throws std::system_error when no
// pseudo-terminal can be had.
class PtyBootLoader {
 public:
  explicit PtyBootLoader(FlashLayout layout = {}, TargetFault fault = TargetFault::None,
                         AnswerDamage damage = {});
  ~PtyBootLoader();
  PtyBootLoader(const PtyBootLoader&) = delete;
  PtyBootLoader& operator=(const PtyBootLoader&) = delete;

  // The slave device, e.g. /dev/pts/4.
  [[nodiscard]] const std::string& devicePath() const { return pty_.slavePath(); }

  // Stops serving; afterwards the target may be inspected.
  const BootLoaderTarget& stop();

 private:
  void serve();

  BootLoaderTarget target_;
  AnswerDamage damage_;
  // Raw, with a slave held open so the master never sees a hang-up between flasher runs.
  sim::PseudoTerminal pty_;
  sim::UniqueFd wake_;  // eventfd that stop() signals
  std::thread server_;
};

}  // namespace nuv::boot::test
