#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "link/NUVcomm.h"

namespace nuv::console {

// The one thread that talks to the hubs. The window posts hub work here and never
// waits for it, so a silent hub cannot freeze the window. There are three kinds of work:
//
// - commands (a user's action), run one at a time in the order posted;
// - background work (the tick's refresh), run only while no command waits. A command
//   posted while background work runs cuts that work's exchange short (it ends as
//   cancelled), so a user never waits behind a silent hub;
// - the emergency stop, which drops everything queued, cuts the exchange in flight short
//   and runs before anything posted afterwards.
class HubWorker {
 public:
  using Work = std::function<void()>;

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
  // Cuts the exchange in flight short (it ends as cancelled), drops queued work, then
  // runs `stop` before anything posted afterwards.
  void emergencyStop(Work stop);
  // Drops queued work and cuts the exchange in flight short; nothing else runs.
  void cancelAll();

  // True on the worker's own thread.
  [[nodiscard]] bool onWorkerThread() const;

 private:
  struct Item {
    std::optional<std::string> key;
    Work work;
    bool resumesExchanges = false;
  };

  void addCommand(Item item);
  void run();

  NUVcomm& comm_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Item> commands_;
  std::deque<Item> background_;
  bool backgroundRunning_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace nuv::console
