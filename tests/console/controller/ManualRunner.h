#pragma once

#include <deque>
#include <functional>
#include <string>

#include "console/core/HubRunner.h"

namespace nuv::console::test {

// A HubRunner that keeps the work until the test runs it, on the test's own thread, in the
// order the hub thread would: the emergency stop and commands before background work.
class ManualRunner final : public HubRunner {
 public:
  explicit ManualRunner(HubSession& session) : session_(session) {}

  void command(Work work) override { commands_.push_back({{}, std::move(work)}); }
  void commandCoalesced(const std::string& key, Work work) override;
  void background(Work work) override { background_.push_back({{}, std::move(work)}); }
  void emergency(Work work) override;
  void shutDown() override;

  // Runs every item queued, and those they queue, until none is left.
  void runAll();
  [[nodiscard]] std::size_t queued() const { return commands_.size() + background_.size(); }

 private:
  struct Item {
    std::string key;
    Work work;
  };

  HubSession& session_;
  std::deque<Item> commands_;
  std::deque<Item> background_;
  bool shutDown_ = false;
};

// Results meant for the GUI thread, kept until the test delivers them.
class GuiQueue {
 public:
  void post(std::function<void()> action) { actions_.push_back(std::move(action)); }
  // Delivers every result, and those they post, in order.
  void deliver();

 private:
  std::deque<std::function<void()>> actions_;
};

}  // namespace nuv::console::test
