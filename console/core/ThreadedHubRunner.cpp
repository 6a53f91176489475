/*
 * Adapts the hub worker, whose work takes no argument, to the runner interface, whose work takes a
 * session. Each call binds its work to the session and passes it on; after shutDown() there is no
 * worker, and later work is discarded unrun.
 */
#include <memory>

#include "console/core/HubRunner.h"
#include "console/core/HubWorker.h"

namespace nuv::console {
namespace {

class ThreadedHubRunner final : public HubRunner {
 public:
  explicit ThreadedHubRunner(HubSession& session)
      : session_(session), worker_(std::make_unique<HubWorker>(*session.commMod)) {}

  void command(Work work) override {
    if (worker_) worker_->post(bind(std::move(work)));
  }
  void commandCoalesced(const std::string& key, Work work) override {
    if (worker_) worker_->postCoalesced(key, bind(std::move(work)));
  }
  void background(Work work) override {
    if (worker_) worker_->postBackground(bind(std::move(work)));
  }
  void emergency(Work work) override {
    if (worker_) worker_->emergencyStop(bind(std::move(work)));
  }
  void shutDown() override {
    if (!worker_) return;
    worker_->cancelAll();
    worker_.reset();  // joins the thread
  }

 private:
  HubWorker::Work bind(Work work) {
    // The bound work reaches the session through this runner, so both must outlive the worker
    // thread.
    return [this, work = std::move(work)] { work(session_); };
  }

  HubSession& session_;
  std::unique_ptr<HubWorker> worker_;
};

}  // namespace

std::unique_ptr<HubRunner> threadedHubRunner(HubSession& session) {
  return std::make_unique<ThreadedHubRunner>(session);
}

}  // namespace nuv::console
