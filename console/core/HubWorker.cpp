#include "console/core/HubWorker.h"

#include <exception>
#include <iostream>

namespace nuv::console {

HubWorker::HubWorker(NUVcomm& comm) : comm_(comm), thread_([this] { run(); }) {}

HubWorker::~HubWorker() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    queue_.clear();
  }
  comm_.cancelExchanges();
  wake_.notify_one();
  thread_.join();
}

void HubWorker::post(Work work) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back({std::nullopt, std::move(work)});
  }
  wake_.notify_one();
}

void HubWorker::postCoalesced(const std::string& key, Work work) {
  {
    std::lock_guard lock(mutex_);
    if (!queue_.empty() && queue_.back().key == key) {
      queue_.back().work = std::move(work);
    } else {
      queue_.push_back({key, std::move(work)});
    }
  }
  wake_.notify_one();
}

void HubWorker::emergencyStop(Work stop) {
  {
    std::lock_guard lock(mutex_);
    queue_.clear();
    queue_.push_back({std::nullopt, std::move(stop), true});
    // Cancelling under the lock: the worker cannot pick the stop (and resume
    // exchanges) before the cancellation is in place.
    comm_.cancelExchanges();
  }
  wake_.notify_one();
}

void HubWorker::cancelAll() {
  std::lock_guard lock(mutex_);
  queue_.clear();
  comm_.cancelExchanges();
}

bool HubWorker::onWorkerThread() const { return std::this_thread::get_id() == thread_.get_id(); }

void HubWorker::run() {
  for (;;) {
    Item item;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      item = std::move(queue_.front());
      queue_.pop_front();
      if (item.resumesExchanges) comm_.resumeExchanges();
    }
    try {
      item.work();
    } catch (const std::exception& error) {
      // Nothing a hub sends may end the program; the work reports its own failures.
      std::cerr << "hub work failed: " << error.what() << std::endl;
    }
  }
}

}  // namespace nuv::console
