#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "console/core/HubQueue.h"
#include "link/NUVcomm.h"

namespace nuv::console {

// The one thread that talks to the hubs. The window posts hub work here and never
// waits for it, so a silent hub cannot freeze the window. The kinds of work and their
// order are HubQueue's: commands, background work cut short by commands, and the
// emergency stop, which drops everything queued and runs first.
class HubWorker {
 public:
  using Work = HubQueue::Work;

  // `comm` is the exchange object all hub work uses; it must outlive the worker.
  explicit HubWorker(NUVcomm& comm);
  // Drops queued work, cuts the exchange in flight short and joins the thread.
  ~HubWorker();
  HubWorker(const HubWorker&) = delete;
  HubWorker& operator=(const HubWorker&) = delete;

  void post(Work work);
  // Like post(), but when the last queued command carries the same key and has not
  // started, it is replaced: a dragged slider sends only its latest value, in order.
  void postCoalesced(const std::string& key, Work work);
  void postBackground(Work work);
  // Cuts the exchange in flight short (it ends as cancelled) unless it is another stop's,
  // drops queued work, then runs `stop` before anything posted afterwards.
  void emergencyStop(Work stop);
  // Drops queued work and cuts the exchange in flight short; nothing else runs.
  void cancelAll();

  // True on the worker's own thread.
  [[nodiscard]] bool onWorkerThread() const;

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  HubQueue queue_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace nuv::console
