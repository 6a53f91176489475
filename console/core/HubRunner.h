#pragma once

#include <functional>
#include <memory>
#include <string>

#include "console/core/HubSession.h"

namespace nuv::console {

// Where the console's hub work runs (see HubWorker for the kinds of work). The window's
// runner is a thread; the controller's tests run the work on their own thread, item by
// item, against a scripted line.
class HubRunner {
 public:
  using Work = std::function<void(HubSession&)>;

  virtual ~HubRunner() = default;
  // A user's command: ahead of background work, which it cuts short.
  virtual void command(Work work) = 0;
  // A command that replaces the last queued command of the same key (slider drags).
  virtual void commandCoalesced(const std::string& key, Work work) = 0;
  // The tick's work.
  virtual void background(Work work) = 0;
  // Drops every queued item, cuts the exchange in flight short and runs `work` first.
  virtual void emergency(Work work) = 0;
  // Drops queued work, cuts the exchange in flight short and runs nothing more.
  virtual void shutDown() = 0;
};

// The runner of the window: a HubWorker thread working on `session`.
std::unique_ptr<HubRunner> threadedHubRunner(HubSession& session);

}  // namespace nuv::console
