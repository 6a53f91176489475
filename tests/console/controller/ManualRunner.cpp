#include "tests/console/controller/ManualRunner.h"

namespace nuv::console::test {

void ManualRunner::commandCoalesced(const std::string& key, Work work) {
  if (!commands_.empty() && commands_.back().key == key) {
    commands_.back().work = std::move(work);
  } else {
    commands_.push_back({key, std::move(work)});
  }
}

void ManualRunner::emergency(Work work) {
  commands_.clear();
  background_.clear();
  commands_.push_back({{}, std::move(work)});
}

void ManualRunner::shutDown() {
  commands_.clear();
  background_.clear();
  shutDown_ = true;
}

void ManualRunner::runAll() {
  while (!shutDown_ && (!commands_.empty() || !background_.empty())) {
    auto& queue = commands_.empty() ? background_ : commands_;
    const Work work = std::move(queue.front().work);
    queue.pop_front();
    work(session_);
  }
}

void GuiQueue::deliver() {
  while (!actions_.empty()) {
    const auto action = std::move(actions_.front());
    actions_.pop_front();
    action();
  }
}

}  // namespace nuv::console::test
