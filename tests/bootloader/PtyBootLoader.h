#pragma once

#include <functional>
#include <string>
#include <thread>

#include "bootloader/BootLoaderTarget.h"
#include "bootloader/Frame.h"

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
  [[nodiscard]] const std::string& devicePath() const { return devicePath_; }

  // Stops serving; afterwards the target may be inspected.
  const BootLoaderTarget& stop();

 private:
  // Closes the descriptor it owns.
  class Descriptor {
   public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor();
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    [[nodiscard]] int get() const { return fd_; }

   private:
    int fd_;
  };

  void serve();

  BootLoaderTarget target_;
  AnswerDamage damage_;
  Descriptor master_;
  std::string devicePath_;
  // Kept open so the master never sees a hang-up between flasher runs.
  Descriptor heldSlave_;
  Descriptor wake_;  // eventfd that stop() signals
  std::thread server_;
};

}  // namespace nuv::boot::test
