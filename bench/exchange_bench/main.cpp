// Measures the exchange engine against the simulated hub chain over a pseudo-terminal:
// KeepAlive round trips per second, and the CPU time an exchange with a silent hub costs on
// the calling thread: the first such exchange of the process, and the next one.
//
// With --on-request it measures what each line of its standard input asks for and prints
// the figure alone on a line: "round" (round trips per second of one round) or "silent"
// (milliseconds of CPU of one exchange with the hub silent), so that another program can
// take its turns with it.

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "link/NUVcomm.h"
#include "protocol/NUVmessages.h"
#include "sim/SimulatedChain.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRounds = 5;
constexpr int kRoundTrips = 2000;

double threadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Round trips per second of kRoundTrips KeepAlives to hub 2; nothing when one got no ACK.
std::optional<double> roundRate(nuv::NUVcomm& comm) {
  const auto start = Clock::now();
  for (int k = 0; k < kRoundTrips; ++k) {
    nuv::KeepAlive message;
    if (comm.sendAndReceive(message, 2).as<nuv::ACK>() == nullptr) {
      std::fprintf(stderr, "KeepAlive %d got no ACK\n", k);
      return std::nullopt;
    }
  }
  const std::chrono::duration<double> elapsed = Clock::now() - start;
  return kRoundTrips / elapsed.count();
}

// One KeepAlive to the silent hub 2: its wall seconds and milliseconds of CPU.
struct SilentExchange {
  bool silence = false;
  double wallSeconds = 0;
  double cpuMs = 0;
};

SilentExchange silentExchange(nuv::NUVcomm& comm) {
  const double cpuBefore = threadCpuSeconds();
  const auto wallBefore = Clock::now();
  nuv::KeepAlive message;
  SilentExchange exchange;
  exchange.silence = comm.sendAndReceive(message, 2).isSilence();
  exchange.wallSeconds = std::chrono::duration<double>(Clock::now() - wallBefore).count();
  exchange.cpuMs = (threadCpuSeconds() - cpuBefore) * 1e3;
  return exchange;
}

int onRequest(nuv::NUVcomm& comm, nuv::sim::SimulatedChain& chain) {
  for (std::string request; std::getline(std::cin, request);) {
    if (request == "round") {
      const auto rate = roundRate(comm);
      if (!rate) return 1;
      std::printf("%.1f\n", *rate);
    } else if (request == "silent") {
      chain.setSilent(2, true);
      std::printf("%.3f\n", silentExchange(comm).cpuMs);
    } else {
      std::fprintf(stderr, "unknown request '%s': round or silent\n", request.c_str());
      return 2;
    }
    std::fflush(stdout);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool requested = argc == 2 && std::strcmp(argv[1], "--on-request") == 0;
  if (argc > 1 && !requested) {
    std::fprintf(stderr, "usage: exchange_bench [--on-request]\n");
    return 2;
  }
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
  if (requested) return onRequest(comm, chain);

  std::vector<double> rates;
  for (int round = 0; round < kRounds; ++round) {
    const auto rate = roundRate(comm);
    if (!rate) return 1;
    rates.push_back(*rate);
  }
  std::printf("KeepAlive round trips per second (median of %d x %d): %.0f\n", kRounds, kRoundTrips,
              median(rates));

  chain.setSilent(2, true);
  for (const char* which : {"first", "next"}) {
    const auto exchange = silentExchange(comm);
    std::printf(
        "Silent hub, %s exchange: %s after %.2f s wall, %.3f ms CPU on the calling thread\n", which,
        exchange.silence ? "no answer" : "an answer?!", exchange.wallSeconds, exchange.cpuMs);
  }
  return 0;
}
