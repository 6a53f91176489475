#pragma once

// nuvctl run as a program by the history's end-to-end tests: a shell command as a child
// process, and a test fixture with a data folder of its own.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "sim/SimulatedChain.h"
#include "tests/support/ChildProcess.h"

namespace nuv::history::test {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

inline constexpr std::uint8_t kHub = 2;

inline std::vector<sim::HubConfig> oneHub() {
  sim::HubConfig hub;
  hub.address = kHub;
  return {hub};
}

inline std::string contentsOf(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// A shell command run as a child process, its output (both streams) in a file that can be
// read while it runs.
class Shell {
 public:
  Shell(const std::string& command, std::string outputFile)
      : output_(std::move(outputFile)),
        child_(nuv::test::ChildProcess::shell(command + " >" + output_ + " 2>&1")) {}

  [[nodiscard]] pid_t pid() const { return child_.pid(); }

  // The exit status; fails the test and returns -1 when it outlives `deadline`.
  int finish(std::chrono::seconds deadline) { return child_.waitForExit(deadline); }
  [[nodiscard]] std::string output() const { return contentsOf(output_); }

 private:
  std::string output_;
  nuv::test::ChildProcess child_;
};

// Polls `condition` until it holds; false when `deadline` passes first.
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::seconds deadline = 60s) {
  const auto end = Clock::now() + deadline;
  while (!condition()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

class NuvctlHistory : public testing::Test {
 protected:
  NuvctlHistory() {
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
  }
  // The folder stays when the test failed, to be looked at.
  ~NuvctlHistory() override {
    std::error_code ignored;
    if (!HasFailure()) std::filesystem::remove_all(folder, ignored);
  }

  // "XDG_DATA_HOME=... nuvctl ": nuvctl with this test's own data folder.
  [[nodiscard]] std::string nuvctl() const {
    return "XDG_DATA_HOME=" + folder + "/data NUV_STATION=bench-7 NUV_OPERATOR=ana exec " +
           NUVCTL_PATH + " ";
  }
  // Runs one nuvctl command to its end; its exit status and output.
  std::pair<int, std::string> run(const std::string& arguments) {
    Shell shell(nuvctl() + arguments, folder + "/out-" + std::to_string(runs_++));
    const int status = shell.finish(120s);
    return {status, shell.output()};
  }
  [[nodiscard]] std::string localFile() const {
    return folder + "/data/nuv-hub-interface/history.sqlite";
  }

  // Of this process: other checkouts on the machine run the same tests at the same time.
  const std::string folder = testing::TempDir() + "nuvctl-history-" + std::to_string(::getpid()) +
                             "-" + testing::UnitTest::GetInstance()->current_test_info()->name();

 private:
  int runs_ = 0;
};

}  // namespace nuv::history::test
