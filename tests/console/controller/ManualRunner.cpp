/*
 * Drains hub work and GUI results on the calling thread, including whatever each item adds while
 * it runs.
 */
#include "tests/console/controller/ManualRunner.h"

namespace nuv::console::test {

void ManualRunner::shutDown() {
  const auto dropped = queue_.cancelAll();
  shutDown_ = true;
}

void ManualRunner::runAll() {
  while (!shutDown_ && !queue_.empty()) {
    const auto work = queue_.take();
    HubQueue::runLogged(work);
    queue_.finished();
  }
}

void GuiQueue::deliver() {
  while (!actions_.empty()) {
    const auto action = std::move(actions_.front());
    // Removed before the call, as the action may post to this deque.
    actions_.pop_front();
    action();
  }
}

}  // namespace nuv::console::test
