// How fast a second program on a held hub port hears that the port is in use: the line's
// own refusal (open() throwing PortInUseError, the holder looked up in /proc/locks), and
// a whole `nuvctl discover` run beside a holder, from its start to its exit status 3.
// Prints the median and the slowest of each; asserts nothing.
//
//   port_in_use_bench [ROUNDS]

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "link/PosixSerialLine.h"
#include "sim/SimulatedChain.h"

namespace {

using Clock = std::chrono::steady_clock;

double milliseconds(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

void print(const char* what, std::vector<double> times) {
  std::sort(times.begin(), times.end());
  std::printf("%-44s median %6.2f ms, slowest %6.2f ms (%zu rounds)\n", what,
              times[times.size() / 2], times.back(), times.size());
}

// nuvctl's exit status, or -1.
int runNuvctl(const std::string& port) {
  const pid_t child = ::fork();
  if (child == 0) {
    const int quiet = ::open("/dev/null", O_WRONLY);
    ::dup2(quiet, STDOUT_FILENO);
    ::dup2(quiet, STDERR_FILENO);
    ::execl(NUVCTL_PATH, NUVCTL_PATH, "--port", port.c_str(), "discover", nullptr);
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
  nuv::sim::SimulatedChain chain({nuv::sim::HubConfig{}});
  nuv::PosixSerialLine holder;
  holder.open(chain.ptyPath());

  std::vector<double> refusals;
  std::vector<double> runs;
  for (int round = 0; round < rounds; ++round) {
    nuv::PosixSerialLine second;
    const auto start = Clock::now();
    try {
      second.open(chain.ptyPath());
      std::printf("the second line opened the held port\n");
      return 1;
    } catch (const nuv::PortInUseError&) {
      refusals.push_back(milliseconds(Clock::now() - start));
    }
    const auto started = Clock::now();
    if (runNuvctl(chain.ptyPath()) != 3) {
      std::printf("nuvctl beside the holder did not end with status 3\n");
      return 1;
    }
    runs.push_back(milliseconds(Clock::now() - started));
  }
  print("the line's refusal (open to PortInUseError)", refusals);
  print("nuvctl discover, start to exit status 3", runs);
  std::printf("packets the hubs received from the second openers: %zu\n", chain.wireLog().size());
  return 0;
}
