#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace nuv::test {

// A program run as a child process for a test, its standard output on a pipe. Standard
// error goes to the same pipe or stays the test's own. A child still running when this
// is destroyed is killed and reaped. Every wait has a deadline and fails the test when
// it passes.
class ChildProcess {
 public:
  enum class Errors { Merged, Inherited };

  // What a finished run gave.
  struct Outcome {
    int status = -1;  // the exit status; -1 when killed by a signal or still running
    std::string output;
  };

  // Runs argv[0] with `argv` (no shell). Fails the test when it cannot be started.
  explicit ChildProcess(std::vector<std::string> argv, Errors errors = Errors::Inherited);
  // Runs `command` through /bin/sh -c, which execs the program when the command starts
  // with "exec ": the child is then the program itself, and signals reach it as from a
  // terminal.
  static ChildProcess shell(const std::string& command);
  ~ChildProcess();
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ChildProcess& operator=(ChildProcess&&) = delete;

  void signal(int number) const;
  [[nodiscard]] pid_t pid() const { return pid_; }
  // One line of output, without its line break; what came when `wait` passes first.
  std::string readLine(std::chrono::milliseconds wait);
  // Reads the output to its end and waits for the exit, both within `deadline`.
  Outcome finish(std::chrono::milliseconds deadline);
  // Waits for the exit and returns its status; -1 for a program killed by a signal, or
  // still running after `deadline` (the test then fails, and the destructor kills it).
  int waitForExit(std::chrono::milliseconds deadline);
  // How the program ended, as waitpid() words it (WIFEXITED, WTERMSIG, ...); nothing when
  // it still runs after `deadline`. Fails no test: the caller says what an ending means.
  std::optional<int> waitForEnding(std::chrono::milliseconds deadline);
  // The output that is there to read now, without waiting for more.
  std::string availableOutput();

 private:
  ChildProcess() = default;
  void start(std::vector<std::string> argv, Errors errors);

  std::string name_;  // for failure messages
  pid_t pid_ = -1;
  int out_ = -1;
};

}  // namespace nuv::test
