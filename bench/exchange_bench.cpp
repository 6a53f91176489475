// Measures the exchange engine against the simulated hub chain over a pseudo-terminal:
// KeepAlive round trips per second, and the CPU time an exchange with a silent hub costs on
// the calling thread: the first such exchange of the process, and the next one.

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "link/NUVcomm.h"
#include "protocol/NUVmessages.h"
#include "sim/SimulatedChain.h"

namespace {

double threadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main() {
  using Clock = std::chrono::steady_clock;
  nuv::sim::HubConfig hub;
  hub.address = 2;
  nuv::sim::SimulatedChain chain({hub});
  nuv::NUVcomm comm;
  comm.setFixedPort(chain.ptyPath());
  comm.openActivePort();
  if (!comm.isOpen()) {
    std::fprintf(stderr, "cannot open %s\n", chain.ptyPath().c_str());
    return 1;
  }

  constexpr int kRounds = 5;
  constexpr int kRoundTrips = 2000;
  std::vector<double> rates;
  for (int round = 0; round < kRounds; ++round) {
    const auto start = Clock::now();
    for (int k = 0; k < kRoundTrips; ++k) {
      nuv::KeepAlive message;
      if (comm.sendAndReceive(message, 2).as<nuv::ACK>() == nullptr) {
        std::fprintf(stderr, "KeepAlive %d got no ACK\n", k);
        return 1;
      }
    }
    const std::chrono::duration<double> elapsed = Clock::now() - start;
    rates.push_back(kRoundTrips / elapsed.count());
  }
  std::printf("KeepAlive round trips per second (median of %d x %d): %.0f\n", kRounds, kRoundTrips,
              median(rates));

  chain.setSilent(2, true);
  for (const char* which : {"first", "next"}) {
    const double cpuBefore = threadCpuSeconds();
    const auto wallBefore = Clock::now();
    nuv::KeepAlive message;
    const bool silence = comm.sendAndReceive(message, 2).isSilence();
    const std::chrono::duration<double> wall = Clock::now() - wallBefore;
    std::printf(
        "Silent hub, %s exchange: %s after %.2f s wall, %.3f ms CPU on the calling thread\n", which,
        silence ? "no answer" : "an answer?!", wall.count(),
        (threadCpuSeconds() - cpuBefore) * 1e3);
  }
  return 0;
}
