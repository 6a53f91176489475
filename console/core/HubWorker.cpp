#include "console/core/HubWorker.h"

#include <exception>
#include <iostream>

namespace nuv::console {

HubWorker::HubWorker(NUVcomm& comm) : comm_(comm), thread_([this] { run(); }) {}

HubWorker::~HubWorker() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    commands_.clear();
    background_.clear();
  }
  comm_.cancelExchanges();
  wake_.notify_one();
  thread_.join();
}

void HubWorker::addCommand(Item item) {
  // Under the lock: the worker cannot start the command before background work it cuts
  // short has seen the cancellation, nor clear a cancellation meant for that work.
  if (backgroundRunning_) comm_.cancelCurrentExchange();
  commands_.push_back(std::move(item));
}

void HubWorker::post(Work work) {
  {
    std::lock_guard lock(mutex_);
    addCommand({std::nullopt, std::move(work)});
  }
  wake_.notify_one();
}

void HubWorker::postCoalesced(const std::string& key, Work work) {
  {
    std::lock_guard lock(mutex_);
    if (!commands_.empty() && commands_.back().key == key) {
      commands_.back().work = std::move(work);
    } else {
      addCommand({key, std::move(work)});
    }
  }
  wake_.notify_one();
}

void HubWorker::postBackground(Work work) {
  {
    std::lock_guard lock(mutex_);
    background_.push_back({std::nullopt, std::move(work)});
  }
  wake_.notify_one();
}

void HubWorker::emergencyStop(Work stop) {
  {
    std::lock_guard lock(mutex_);
    commands_.clear();
    background_.clear();
    commands_.push_back({std::nullopt, std::move(stop), true});
    // Cancelling under the lock: the worker cannot pick the stop (and resume
    // exchanges) before the cancellation is in place.
    comm_.cancelExchanges();
  }
  wake_.notify_one();
}

void HubWorker::cancelAll() {
  std::lock_guard lock(mutex_);
  commands_.clear();
  background_.clear();
  comm_.cancelExchanges();
}

bool HubWorker::onWorkerThread() const { return std::this_thread::get_id() == thread_.get_id(); }

void HubWorker::run() {
  for (;;) {
    Item item;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !commands_.empty() || !background_.empty(); });
      if (stopping_) return;
      auto& queue = commands_.empty() ? background_ : commands_;
      backgroundRunning_ = commands_.empty();
      item = std::move(queue.front());
      queue.pop_front();
      comm_.clearCurrentCancellation();
      if (item.resumesExchanges) comm_.resumeExchanges();
    }
    try {
      item.work();
    } catch (const std::exception& error) {
      // Nothing a hub sends may end the program; the work reports its own failures.
      std::cerr << "hub work failed: " << error.what() << std::endl;
    }
    std::lock_guard lock(mutex_);
    backgroundRunning_ = false;
  }
}

}  // namespace nuv::console
