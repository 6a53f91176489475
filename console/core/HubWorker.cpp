/*
 * Runs queued hub work one item at a time on a thread of its own. Callers queue work under the
 * mutex and wake the thread, which takes an item under the same mutex but runs it unlocked, so
 * posting does not wait for an exchange.
 */
#include "console/core/HubWorker.h"

namespace nuv::console {

// The thread member is declared last, so the mutex, the queue and the flag exist before run()
// first touches them.
HubWorker::HubWorker(NUVcomm& comm) : queue_(comm), thread_([this] { run(); }) {}

HubWorker::~HubWorker() {
  HubQueue::Dropped dropped;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    dropped = queue_.cancelAll();
  }
  wake_.notify_one();
  thread_.join();
}

// Dropped work goes after the lock is released: its end may post to another thread.

void HubWorker::post(Work work) {
  {
    std::lock_guard lock(mutex_);
    queue_.post(std::move(work));
  }
  wake_.notify_one();
}

void HubWorker::postCoalesced(const std::string& key, Work work) {
  HubQueue::Dropped dropped;
  {
    std::lock_guard lock(mutex_);
    dropped = queue_.postCoalesced(key, std::move(work));
  }
  wake_.notify_one();
}

void HubWorker::postBackground(Work work) {
  {
    std::lock_guard lock(mutex_);
    queue_.postBackground(std::move(work));
  }
  wake_.notify_one();
}

void HubWorker::emergencyStop(Work stop) {
  HubQueue::Dropped dropped;
  {
    std::lock_guard lock(mutex_);
    dropped = queue_.emergencyStop(std::move(stop));
  }
  wake_.notify_one();
}

void HubWorker::cancelAll() {
  HubQueue::Dropped dropped;
  std::lock_guard lock(mutex_);  // released before `dropped` goes
  dropped = queue_.cancelAll();
}

bool HubWorker::onWorkerThread() const { return std::this_thread::get_id() == thread_.get_id(); }

void HubWorker::run() {
  for (;;) {
    HubQueue::Work work;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      // Tested before take(), which needs a non-empty queue: the destructor empties it before
      // waking this thread.
      if (stopping_) return;
      work = queue_.take();
    }
    queue_.runLogged(work);
    // The work goes before the next is taken, outside the lock.
    work = nullptr;
    // Posting reads the running state under this lock, so it is reset under it too.
    std::lock_guard lock(mutex_);
    queue_.finished();
  }
}

}  // namespace nuv::console
