/*
 * Forks a program with its standard output on a pipe and keeps two handles on it: pid_ while the
 * child is not yet reaped, and out_ for the pipe's read end. The reading methods poll out_ before
 * each read, so no read blocks past its time limit. Waiting for the end goes through
 * waitForEnding(), which sets pid_ to -1 once the child is reaped; signal(), the waits and the
 * destructor then leave that process id alone.
 */
#include "tests/support/ChildProcess.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <thread>
#include <utility>

namespace nuv::test {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Never negative, because poll() takes a negative timeout as "wait for ever". Part of a
// millisecond is dropped: 0.9 ms left gives 0, which still lets poll() report what is ready.
int millisecondsUntil(Clock::time_point end) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
  return left <= 0ms ? 0 : static_cast<int>(left.count());
}

}  // namespace

ChildProcess::ChildProcess(std::vector<std::string> argv, Errors errors) {
  start(std::move(argv), errors);
}

ChildProcess ChildProcess::shell(const std::string& command) {
  ChildProcess child;
  child.start({"/bin/sh", "-c", command}, Errors::Inherited);
  child.name_ = command;
  return child;
}

void ChildProcess::start(std::vector<std::string> argv, Errors errors) {
  name_ = argv.empty() ? "" : argv.front();
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "no pipe for " << name_;
    return;
  }
  // Built before the fork, so that the child has nothing to allocate before execv(). The pointers
  // lead into argv's own strings, and execv() needs the null at the end.
  std::vector<char*> pointers;
  for (auto& word : argv) pointers.push_back(word.data());
  pointers.push_back(nullptr);
  pid_ = ::fork();
  // In the child: dup2() copies do not inherit O_CLOEXEC, so standard output survives execv()
  // while both original pipe ends close. A program that cannot be executed shows up as exit status
  // 127, not as a failure to start.
  if (pid_ == 0) {
    ::dup2(fds[1], STDOUT_FILENO);
    if (errors == Errors::Merged) ::dup2(fds[1], STDERR_FILENO);
    ::execv(pointers[0], pointers.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  // With the parent's write end closed, a read here meets the end of the output once every process
  // holding the other end has closed it.
  out_ = fds[0];
  if (pid_ < 0) ADD_FAILURE() << "cannot start " << name_;
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : name_(std::move(other.name_)),
      pid_(std::exchange(other.pid_, -1)),
      out_(std::exchange(other.out_, -1)) {}

ChildProcess::~ChildProcess() {
  // kill() with -1 would signal every process it may reach, so a moved-from or reaped child must
  // not get here.
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (out_ >= 0) ::close(out_);
}

void ChildProcess::signal(int number) const {
  if (pid_ > 0) ::kill(pid_, number);
}

std::string ChildProcess::readLine(std::chrono::milliseconds wait) {
  const auto end = Clock::now() + wait;
  std::string line;
  char c = 0;
  pollfd fd{out_, POLLIN, 0};
  // One byte at a time, so that nothing after the line break is taken from the pipe and later
  // reads still find it.
  while (::poll(&fd, 1, millisecondsUntil(end)) == 1 && ::read(out_, &c, 1) == 1 && c != '\n') {
    line += c;
  }
  return line;
}

ChildProcess::Outcome ChildProcess::finish(std::chrono::milliseconds deadline) {
  const auto end = Clock::now() + deadline;
  Outcome outcome;
  std::array<char, 4096> buffer{};
  for (;;) {
    pollfd fd{out_, POLLIN, 0};
    if (::poll(&fd, 1, millisecondsUntil(end)) <= 0) {
      ADD_FAILURE() << name_ << ": did not end within " << deadline.count() << " ms";
      return outcome;  // the destructor kills it
    }
    const ssize_t count = ::read(out_, buffer.data(), buffer.size());
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    outcome.output.append(buffer.data(), static_cast<std::size_t>(count));
  }
  // The exit gets what the output left of the deadline: of 1000 ms, output that ends after 700 ms
  // leaves 300 ms.
  outcome.status = waitForExit(std::chrono::milliseconds(millisecondsUntil(end)));
  return outcome;
}

int ChildProcess::waitForExit(std::chrono::milliseconds deadline) {
  if (pid_ <= 0) return -1;
  const auto ending = waitForEnding(deadline);
  if (!ending) {
    ADD_FAILURE() << name_ << ": did not exit within " << deadline.count() << " ms";
    return -1;
  }
  return WIFEXITED(*ending) ? WEXITSTATUS(*ending) : -1;
}

std::optional<int> ChildProcess::waitForEnding(std::chrono::milliseconds deadline) {
  if (pid_ <= 0) return std::nullopt;
  const auto end = Clock::now() + deadline;
  int status = 0;
  // The status is asked for before the clock, so even a deadline of 0 notices a child that has
  // already ended.
  while (::waitpid(pid_, &status, WNOHANG) == 0) {
    if (Clock::now() >= end) return std::nullopt;
    std::this_thread::sleep_for(5ms);
  }
  pid_ = -1;
  return status;
}

std::string ChildProcess::availableOutput() {
  std::string output;
  std::array<char, 4096> buffer{};
  // At the end of the output poll() keeps reporting the pipe as ready, so it is the read of 0
  // bytes that ends the loop then.
  for (pollfd fd{out_, POLLIN, 0}; ::poll(&fd, 1, 0) == 1; fd.revents = 0) {
    const ssize_t count = ::read(out_, buffer.data(), buffer.size());
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    output.append(buffer.data(), static_cast<std::size_t>(count));
  }
  return output;
}

}  // namespace nuv::test
