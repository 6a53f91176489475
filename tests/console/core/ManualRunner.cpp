/*
 * Runs hub work and GUI results on the calling thread, up to a limit, so endless requeueing is
 * reported as false.
 */
#include "tests/console/core/ManualRunner.h"

namespace nuv::console::test {

void ManualRunner::shutDown() {
  const auto dropped = queue_.cancelAll();
  shutDown_ = true;
}

bool ManualRunner::runAll(std::size_t limit) {
  for (std::size_t ran = 0; !shutDown_ && !queue_.empty(); ++ran) {
    // Tested only while work remains: with a limit of 2, two items return true and a third returns
    // false.
    if (ran == limit) return false;
    const auto work = queue_.take();
    queue_.runLogged(work);
    queue_.finished();
  }
  return true;
}

bool GuiQueue::deliver(std::size_t limit) {
  for (std::size_t delivered = 0; !actions_.empty(); ++delivered) {
    if (delivered == limit) return false;
    const auto action = std::move(actions_.front());
    actions_.pop_front();
    action();
  }
  return true;
}

}  // namespace nuv::console::test
