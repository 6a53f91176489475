// Measures hubs served on the network by a real ser2net on 127.0.0.1 in front of the
// simulated chain, against the chain's pseudo-terminal opened directly, in one run:
//  - KeepAlive round trips per second: direct, ser2net raw TCP, ser2net RFC 2217, taking
//    turns over several rounds;
//  - CONNECT (open the port, Discovery of both hubs) over each;
//  - E-STOP of both hubs (motors enabled first) through RFC 2217 behind a proxy that adds
//    0, 20, 50 and 150 ms each way, with the added round trip beside it.
// Prints figures; asserts nothing.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "device/EmergencyStop.h"
#include "link/NUVcomm.h"
#include "protocol/NUVmessages.h"
#include "sim/SimulatedChain.h"
#include "tests/support/DelayingProxy.h"
#include "tests/support/Ser2net.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
constexpr int kRoundTrips = 2000;
constexpr int kRounds = 7;
const std::vector<std::uint8_t> kHubs{2, 5};

// The median of `values`, or -1 for none.
double median(std::vector<double> values) {
  if (values.empty()) return -1;
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

double millisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::vector<nuv::sim::HubConfig> twoHubs() {
  nuv::sim::HubConfig first;
  first.address = 2;
  nuv::sim::HubConfig second;
  second.address = 5;
  second.parent = 0;
  return {first, second};
}

// Opens `port`, printing nothing of the exchanges; false when it does not open.
bool open(nuv::NUVcomm& comm, const std::string& port) {
  comm.setDiagnostics(nullptr);
  comm.setFixedPort(port);
  comm.openActivePort();
  return comm.isOpen();
}

// Opens `port` and runs Discovery: the milliseconds, or a negative number on failure.
double connect(nuv::NUVcomm& comm, const std::string& port) {
  const auto start = Clock::now();
  if (!open(comm, port)) return -1;
  nuv::Discovery discovery;
  const auto found = comm.sendAndReceive(discovery, nuv::NUVcomm::kBroadcast);
  return found.packets().size() == kHubs.size() ? millisecondsSince(start) : -1;
}

double keepAliveRate(nuv::NUVcomm& comm) {
  const auto start = Clock::now();
  for (int k = 0; k < kRoundTrips; ++k) {
    nuv::KeepAlive message;
    if (comm.sendAndReceive(message, 2).as<nuv::ACK>() == nullptr) return -1;
  }
  return kRoundTrips / (millisecondsSince(start) / 1000.0);
}

void enableMotors(nuv::NUVcomm& comm) {
  for (const auto hub : kHubs) {
    nuv::SetMotorChannelEnable enable;
    enable.payload.motorChannel = 0;
    enable.payload.enabled = 1;
    comm.sendAndReceive(enable, hub);
  }
}

}  // namespace

int main() {
  nuv::sim::SimulatedChain chain(twoHubs());
  const nuv::test::Ser2net raw(chain.ptyPath(), nuv::test::Served::Raw);
  const nuv::test::Ser2net rfc2217(chain.ptyPath(), nuv::test::Served::Rfc2217);

  struct Path {
    const char* name;
    std::string port;
    const nuv::test::Ser2net* server;  // none for the direct path
  };
  const std::vector<Path> paths{
      {"direct pseudo-terminal", chain.ptyPath(), nullptr},
      {"ser2net raw TCP", raw.url(), &raw},
      {"ser2net RFC 2217", rfc2217.url(), &rfc2217},
  };
  // The paths take turns, round after round, so that a noisy spell of the machine falls on
  // all of them; each figure is the median of its rounds, each ratio the median of the
  // rounds' ratios. The first round also times CONNECT; later ones only open the port.
  std::vector<double> connectTimes(paths.size(), -1);
  std::vector<std::vector<double>> rates(paths.size());
  std::vector<std::vector<double>> ratios(paths.size());
  for (int round = 0; round < kRounds; ++round) {
    double directRate = -1;  // this round's
    for (std::size_t p = 0; p < paths.size(); ++p) {
      nuv::NUVcomm comm;
      double rate = -1;
      if (round == 0) {
        connectTimes[p] = connect(comm, paths[p].port);
        if (connectTimes[p] >= 0) rate = keepAliveRate(comm);
      } else if (open(comm, paths[p].port)) {
        rate = keepAliveRate(comm);
      }
      comm.closeActivePort();
      // ser2net keeps the device for a while after its client has gone; the next path
      // would share the pseudo-terminal with it meanwhile, and run several times slower.
      if (paths[p].server != nullptr && !paths[p].server->released(chain.ptyPath())) {
        std::fprintf(stderr, "%s did not release the pseudo-terminal\n", paths[p].name);
        return 1;
      }
      if (rate <= 0) continue;
      rates[p].push_back(rate);
      if (p == 0) directRate = rate;
      if (directRate > 0) ratios[p].push_back(rate / directRate);
    }
  }
  std::printf("KeepAlive round trips to hub 2, %d rounds of %d per path (medians)\n", kRounds,
              kRoundTrips);
  std::printf("%-24s %12s %14s %10s\n", "path", "CONNECT ms", "KeepAlive/s", "of direct");
  for (std::size_t p = 0; p < paths.size(); ++p) {
    std::printf("%-24s %12.0f %14.0f %10.2f\n", paths[p].name, connectTimes[p], median(rates[p]),
                median(ratios[p]));
  }

  std::printf("\nE-STOP of hubs 2 and 5 through RFC 2217 behind a delaying proxy\n");
  std::printf("%-14s %-14s %12s %14s %10s\n", "added each way", "round trip", "E-STOP ms",
              "goal ms", "confirmed");
  for (const auto delay : {0ms, 20ms, 50ms, 150ms}) {
    const nuv::test::DelayingProxy proxy(rfc2217.port(), delay);
    nuv::NUVcomm comm;
    if (connect(comm, "rfc2217://127.0.0.1:" + std::to_string(proxy.port())) < 0) {
      std::printf("%-14lld connection or Discovery failed\n",
                  static_cast<long long>(delay.count()));
      continue;
    }
    enableMotors(comm);
    const auto roundTrip = comm.linkRoundTrip().value_or(0us);
    const auto start = Clock::now();
    const auto stops = nuv::stopEveryHub(comm, kHubs);
    const double took = millisecondsSince(start);
    int confirmed = 0;
    for (const auto& stop : stops) confirmed += stop.stopped ? 1 : 0;
    const double roundTripMs = static_cast<double>(roundTrip.count()) / 1000.0;
    std::printf("%-14lld %-14.1f %12.0f %14.0f %7d of %zu\n", static_cast<long long>(delay.count()),
                roundTripMs, took, 500 + 3 * roundTripMs, confirmed, stops.size());
    comm.closeActivePort();
  }
  return 0;
}
