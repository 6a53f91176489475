#pragma once

#include <deque>
#include <functional>
#include <string>

#include "console/core/HubQueue.h"
#include "console/core/HubRunner.h"

namespace nuv::console::test {

// A HubRunner that keeps the work until the test runs it, on the test's own thread, in the
// order and with the cancellations of the hub thread (HubQueue's rules).
class ManualRunner final : public HubRunner {
 public:
  explicit ManualRunner(HubSession& session) : session_(session), queue_(*session.commMod) {}

  void command(Work work) override { queue_.post(bind(std::move(work))); }
  void commandCoalesced(const std::string& key, Work work) override {
    const auto dropped = queue_.postCoalesced(key, bind(std::move(work)));
  }
  void background(Work work) override { queue_.postBackground(bind(std::move(work))); }
  void emergency(Work work) override {
    const auto dropped = queue_.emergencyStop(bind(std::move(work)));
  }
  void shutDown() override;

  // Runs every item queued, and those they queue, until none is left; false when `limit`
  // items ran and some are still queued (work that keeps queueing more).
  bool runAll(std::size_t limit = 10000);
  [[nodiscard]] std::size_t queued() const { return queue_.size(); }

 private:
  HubQueue::Work bind(Work work) {
    return [this, work = std::move(work)] { work(session_); };
  }

  HubSession& session_;
  HubQueue queue_;
  bool shutDown_ = false;
};

// Results meant for the GUI thread, kept until the test delivers them.
class GuiQueue {
 public:
  void post(std::function<void()> action) { actions_.push_back(std::move(action)); }
  // Delivers every result, and those they post, in order; false when `limit` were
  // delivered and some are still waiting.
  bool deliver(std::size_t limit = 10000);

 private:
  std::deque<std::function<void()>> actions_;
};

}  // namespace nuv::console::test
