#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "link/NUVcomm.h"

namespace nuv::console {

// The order and the cancellation rules of the hub work, without a thread: HubWorker runs
// it on the hub I/O thread (under its lock), the controller's tests on their own thread.
//
// - Commands (a user's action) run one at a time in the order posted.
// - Background work (the tick's) runs only while no command waits; a command posted while
//   background work runs cuts that work's exchange short.
// - An emergency stop drops everything queued, cuts the exchange in flight short and runs
//   before anything posted afterwards. It never cuts another emergency stop short: one
//   posted while a stop runs waits for it.
//
// Work dropped from the queue is handed back to the caller, who lets it go outside any
// lock (the controller's jobs report that they never ran when they go).
class HubQueue {
 public:
  using Work = std::function<void()>;
  using Dropped = std::vector<Work>;

  explicit HubQueue(NUVcomm& comm) : comm_(comm) {}

  void post(Work work);
  // Like post(), but when the last queued command carries the same key (it has not started
  // yet) it is replaced: a dragged slider sends only its latest value, in order.
  [[nodiscard]] Dropped postCoalesced(const std::string& key, Work work);
  void postBackground(Work work);
  [[nodiscard]] Dropped emergencyStop(Work stop);
  // Drops everything queued and cuts the exchange in flight short; exchanges stay cancelled.
  [[nodiscard]] Dropped cancelAll();

  [[nodiscard]] bool empty() const { return commands_.empty() && background_.empty(); }
  [[nodiscard]] std::size_t size() const { return commands_.size() + background_.size(); }

  // Takes the next item (a command before background work) and readies the exchanges for
  // it. Call only when not empty(), and finished() once it has run.
  [[nodiscard]] Work take();
  void finished() { running_ = Running::Nothing; }

  // Runs `work`; an exception it lets out goes to the exchange engine's diagnostic sink:
  // nothing a hub sends may end the program.
  void runLogged(const Work& work) const;

 private:
  struct Item {
    std::optional<std::string> key;
    Work work;
    bool emergency = false;
  };
  enum class Running { Nothing, Command, Background, Emergency };

  void addCommand(Item item);
  Dropped dropAll();

  NUVcomm& comm_;
  std::deque<Item> commands_;
  std::deque<Item> background_;
  Running running_ = Running::Nothing;
};

}  // namespace nuv::console
