#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "console/core/HubRunner.h"

namespace nuv::console {

// Runs an action on the GUI thread; callable from any thread.
using GuiPost = std::function<void(std::function<void()>)>;

// How a job on the hub thread ended.
template <class Result>
struct JobEnd {
  std::optional<Result> result;  // it ran to its end
  std::string failure;           // else why not: what it threw, or that it never ran
  bool dropped = false;          // it never ran: an emergency stop or closing dropped it
};

namespace detail {

// Sends a job's end to the GUI thread, once; when it goes unsent, the job never ran.
template <class Result>
class JobReport {
 public:
  JobReport(GuiPost toGui, std::function<void(const JobEnd<Result>&)> ended)
      : toGui_(std::move(toGui)), ended_(std::move(ended)) {}
  ~JobReport() {
    if (!sent_) send({std::nullopt, "it never ran", true});
  }
  JobReport(const JobReport&) = delete;
  JobReport& operator=(const JobReport&) = delete;

  void send(JobEnd<Result> end) {
    sent_ = true;
    toGui_([ended = ended_, end = std::move(end)] { ended(end); });
  }

 private:
  GuiPost toGui_;
  std::function<void(const JobEnd<Result>&)> ended_;
  bool sent_ = false;
};

}  // namespace detail

// Work for the hub thread whose end always reaches `ended` on the GUI thread, exactly once:
// with what `work` returned, with what it threw, or, when the work is dropped unrun (an
// emergency stop, closing), with that. So a flag set when the job was posted is always
// cleared again, however the job ends.
template <class Result>
HubRunner::Work reportingJob(GuiPost toGui, std::function<Result(HubSession&)> work,
                             std::function<void(const JobEnd<Result>&)> ended) {
  auto report = std::make_shared<detail::JobReport<Result>>(std::move(toGui), std::move(ended));
  return [report, work = std::move(work)](HubSession& session) {
    JobEnd<Result> end;
    try {
      end.result = work(session);
    } catch (const std::exception& error) {
      end.failure = error.what();
    } catch (...) {
      end.failure = "an unknown error";
    }
    report->send(std::move(end));
  };
}

}  // namespace nuv::console
