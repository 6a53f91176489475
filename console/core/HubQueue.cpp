#include "console/core/HubQueue.h"

#include <exception>

namespace nuv::console {

void HubQueue::addCommand(Item item) {
  // The worker cannot start the command before background work it cuts short has seen the
  // cancellation, nor clear a cancellation meant for that work (both run under one lock).
  if (running_ == Running::Background) comm_.cancelCurrentExchange();
  commands_.push_back(std::move(item));
}

void HubQueue::post(Work work) { addCommand({std::nullopt, std::move(work)}); }

HubQueue::Dropped HubQueue::postCoalesced(const std::string& key, Work work) {
  Dropped dropped;
  if (!commands_.empty() && commands_.back().key == key) {
    dropped.push_back(std::exchange(commands_.back().work, std::move(work)));
  } else {
    addCommand({key, std::move(work)});
  }
  return dropped;
}

void HubQueue::postBackground(Work work) { background_.push_back({std::nullopt, std::move(work)}); }

HubQueue::Dropped HubQueue::dropAll() {
  Dropped dropped;
  for (auto* queue : {&commands_, &background_}) {
    for (auto& item : *queue) dropped.push_back(std::move(item.work));
    queue->clear();
  }
  return dropped;
}

HubQueue::Dropped HubQueue::emergencyStop(Work stop) {
  auto dropped = dropAll();
  commands_.push_back({std::nullopt, std::move(stop), true});
  // Before the worker can take the stop (and resume the exchanges): the cancellation is in
  // place when the stop starts, and cleared by it.
  if (running_ != Running::Emergency) comm_.cancelExchanges();
  return dropped;
}

HubQueue::Dropped HubQueue::cancelAll() {
  auto dropped = dropAll();
  comm_.cancelExchanges();
  return dropped;
}

HubQueue::Work HubQueue::take() {
  const bool command = !commands_.empty();
  auto& queue = command ? commands_ : background_;
  Item item = std::move(queue.front());
  queue.pop_front();
  running_ =
      item.emergency ? Running::Emergency : (command ? Running::Command : Running::Background);
  comm_.clearCurrentCancellation();
  if (item.emergency) comm_.resumeExchanges();
  return std::move(item.work);
}

void HubQueue::runLogged(const Work& work) const {
  try {
    work();
  } catch (const std::exception& error) {
    comm_.diagnose(std::string("hub work failed: ") + error.what());
  }
}

}  // namespace nuv::console
