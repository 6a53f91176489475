// nuvctl under signals: SIGINT, SIGTERM, SIGHUP and SIGQUIT (now and then a second one
// soon after) at random moments of `selftest --motors`, `motor ... power`, `servo ...
// pulse` (with and without --hold) and the polls. Whatever nuvctl enabled on the hub is
// disabled afterwards, unless nuvctl finished and reported it enabled; and nuvctl ends. The
// hub guards itself as hub firmware does (2500 ms): while nuvctl holds an output, the guard
// never cuts it, and after any way out every output is off within the guard's timeout plus
// 0.5 s (what nuvctl left running, its guard cuts).
//
// Seeded: run k uses seed NUV_SIGNALS_SEED + k (default 1). The normal run makes
// NUV_SIGNALS_RUNS runs (default 16); with NUV_SIGNALS_SECONDS it runs until that many
// seconds are used (scripts/soak). Each failure names its seed and what was sent when.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sim/SimulatedChain.h"
#include "sim/SimulatedHub.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/OutputEnables.h"

namespace nuv {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::uint8_t kHub = 2;
// Far beyond a stop with every retransmission: only a hanging nuvctl reaches it.
constexpr auto kExitDeadline = 30s;

struct Signal {
  int number;
  const char* name;
};
constexpr Signal kSignals[] = {
    {SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}, {SIGQUIT, "SIGQUIT"}};

// One command of the table: its arguments (after --port) and how long it may run, within
// which the signal lands.
struct Command {
  std::string arguments;
  std::chrono::milliseconds span;
  // Its answers come this late, so that signals land inside its exchanges too.
  std::chrono::milliseconds answerDelay{0};
  // Whether finishing on its own, it leaves what it enabled running (and says so).
  bool leavesRunning = false;
  // Whether it keeps the hub alive all through the span (--hold), meaning its output to run.
  bool holds = false;
};

// The hub's guard, and what the test allows it after nuvctl ended.
constexpr auto kGuard = sim::HubConfig::kDefaultKeepAliveTimeout;
constexpr auto kOffAfterExit = kGuard + 500ms;
// --hold SECONDS of the table: longer than the guard, so only the hold keeps it running.
constexpr auto kHold = 3200ms;

Command drawCommand(std::mt19937& random) {
  const int motor = std::uniform_int_distribution<int>(0, 3)(random);
  const int servo = std::uniform_int_distribution<int>(0, 5)(random);
  const int power = std::uniform_int_distribution<int>(1000, 20000)(random);
  const auto delay = std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 300)(random));
  const std::string hold = " --hold " + std::to_string(kHold.count() / 1000.0);
  switch (std::uniform_int_distribution<int>(0, 6)(random)) {
    case 0:
      return {"selftest 2 --motors", 6500ms};
    case 1:
      return {"motor 2 " + std::to_string(motor) + " power " + std::to_string(power),
              3 * delay + 100ms, delay, true};
    case 2:
      return {"servo 2 " + std::to_string(servo) + " pulse 1700", 3 * delay + 100ms, delay, true};
    case 3:
      return {"i2c 2 1 poll --count 30 --interval-ms 20", 1500ms, delay};
    case 5:
      return {"motor 2 " + std::to_string(motor) + " power " + std::to_string(power) + hold,
              kHold - 200ms, delay, false, true};
    case 6:
      return {"servo 2 " + std::to_string(servo) + " pulse 1700 --hold", kHold, delay, false, true};
    default:
      return {"imu 2 poll --count 30 --interval-ms 20", 1500ms, delay};
  }
}

struct Exit {
  bool ended = false;
  std::string how;  // "exit status 1", "killed by signal 1"
  bool ok = false;  // exit status 0
  std::string output;
};

// nuvctl with `arguments`, its standard output and error on one pipe.
class Process {
 public:
  explicit Process(const std::string& arguments)
      : child_(argv(arguments), test::ChildProcess::Errors::Merged) {}

  void signal(int number) const { child_.signal(number); }

  Exit wait(std::chrono::milliseconds deadline) {
    Exit exit;
    const auto status = child_.waitForEnding(deadline);
    if (!status) return exit;
    exit.ended = true;
    exit.ok = WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
    exit.how = WIFEXITED(*status) ? "exit status " + std::to_string(WEXITSTATUS(*status))
                                  : "killed by signal " + std::to_string(WTERMSIG(*status));
    exit.output = child_.availableOutput();
    return exit;
  }

 private:
  static std::vector<std::string> argv(const std::string& arguments) {
    std::vector<std::string> words{NUVCTL_PATH};
    std::istringstream in(arguments);
    for (std::string word; in >> word;) words.push_back(word);
    return words;
  }

  test::ChildProcess child_;
};

// No core dumps from the nuvctl runs, which inherit the limit: SIGQUIT would leave one.
void forbidCoreDumps() {
  rlimit limit{};
  ::getrlimit(RLIMIT_CORE, &limit);
  limit.rlim_cur = 0;
  ::setrlimit(RLIMIT_CORE, &limit);
}

std::vector<sim::HubConfig> oneHub() {
  sim::HubConfig hub;
  hub.address = kHub;
  hub.chips = {{1, sim::ChipKind::Lumo}};
  return {hub};
}

// The motors and servos the hub was told to enable, from its wire log.
struct Enabled {
  std::set<int> motors;
  std::set<int> servos;
};
Enabled enabledOnTheWire(const sim::SimulatedChain& chain) {
  Enabled enabled;
  for (const auto& record : chain.wireLog()) {
    if (const auto output = test::outputEnabledBy(record.name, record.bytes)) {
      (output->motor ? enabled.motors : enabled.servos).insert(output->channel);
    }
  }
  return enabled;
}

// How often the hub's own guard cut its outputs.
unsigned guardCuts(sim::SimulatedChain& chain) {
  unsigned cuts = 0;
  chain.withHub(kHub, [&](sim::SimulatedHub& hub) { cuts = hub.state().module.keepAliveTimeouts; });
  return cuts;
}

// "motor 1 enabled at power 12000, servo 3 enabled" for those of `enabled` still enabled.
std::string stillEnabled(sim::SimulatedChain& chain, const Enabled& enabled) {
  std::string text;
  chain.withHub(kHub, [&](sim::SimulatedHub& hub) {
    const auto& state = hub.state();
    for (const int k : enabled.motors) {
      if (!state.motors[k].enabled) continue;
      text += (text.empty() ? "" : ", ") + ("motor " + std::to_string(k) + " enabled at power " +
                                            std::to_string(state.motors[k].power));
    }
    for (const int s : enabled.servos) {
      if (state.servos[s].enabled) {
        text += (text.empty() ? "" : ", ") + ("servo " + std::to_string(s) + " enabled");
      }
    }
  });
  return text;
}

std::optional<long> environmentNumber(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::stol(value);
}

// One seeded run; the failure, if any, as one line.
std::optional<std::string> runOnce(unsigned seed) {
  std::mt19937 random(seed);
  const Command command = drawCommand(random);
  const Signal first = kSignals[std::uniform_int_distribution<int>(0, 3)(random)];
  const auto at = std::chrono::milliseconds(
      std::uniform_int_distribution<long>(0, command.span.count())(random));
  const bool twice = std::uniform_int_distribution<int>(0, 9)(random) < 3;
  const Signal second = kSignals[std::uniform_int_distribution<int>(0, 3)(random)];
  const auto after = std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 300)(random));

  sim::ChainOptions options;
  options.seed = seed;
  sim::SimulatedChain chain(oneHub(), options);
  chain.setAnswerDelay(kHub, command.answerDelay);
  std::string what = "seed " + std::to_string(seed) + ": nuvctl " + command.arguments;
  if (command.answerDelay.count() > 0) {
    what += " (answers " + std::to_string(command.answerDelay.count()) + " ms late)";
  }
  what += ", " + std::string(first.name) + " " + std::to_string(at.count()) + " ms in";
  if (twice)
    what +=
        ", then " + std::string(second.name) + " " + std::to_string(after.count()) + " ms later";

  Process nuvctl("--port " + chain.ptyPath() + " " + command.arguments);
  std::this_thread::sleep_for(at);
  // Holding, nuvctl means its output to run: the hub's guard must not have cut it.
  const unsigned cutWhileHeld = command.holds ? guardCuts(chain) : 0;
  nuvctl.signal(first.number);
  if (twice) {
    std::this_thread::sleep_for(after);
    nuvctl.signal(second.number);
  }
  const Exit exit = nuvctl.wait(kExitDeadline);
  if (!exit.ended) {
    return what + ": nuvctl has not ended " + std::to_string(kExitDeadline.count()) +
           " s after the signal";
  }
  const auto ended = Clock::now();
  const Enabled enabled = enabledOnTheWire(chain);
  const std::string running = stillEnabled(chain, enabled);
  if (cutWhileHeld != 0) {
    return what + ": the hub's guard cut the output while nuvctl held it (" + exit.how +
           ")\n    nuvctl said: " + exit.output.substr(0, 400);
  }
  // However nuvctl ended, the hub's guard leaves nothing running for long.
  std::string left = running;
  while (!left.empty() && Clock::now() < ended + kOffAfterExit) {
    std::this_thread::sleep_for(10ms);
    left = stillEnabled(chain, enabled);
  }
  if (!left.empty()) {
    return what + ": " + exit.how + ", and " + std::to_string(kOffAfterExit.count()) +
           " ms later the hub still has " + left;
  }
  // A command that reported its output enabled (it does so only once the hub confirmed it)
  // leaves it running, as asked, also when a signal then ends nuvctl before it exits.
  const bool reported = command.leavesRunning && exit.output.find("enabled=1") != std::string::npos;
  if (running.empty() || reported) return std::nullopt;
  return what + ": " + exit.how + ", and the hub still has " + running +
         "\n    nuvctl said: " + exit.output.substr(0, 400);
}

TEST(NuvctlUnderSignals, LeavesNothingItEnabledRunning) {
  forbidCoreDumps();
  const auto firstSeed = static_cast<unsigned>(environmentNumber("NUV_SIGNALS_SEED").value_or(1));
  const auto seconds = environmentNumber("NUV_SIGNALS_SECONDS");
  const long runs = environmentNumber("NUV_SIGNALS_RUNS").value_or(16);
  const auto end = Clock::now() + std::chrono::seconds(seconds.value_or(0));
  long made = 0;
  std::vector<std::string> failures;
  for (unsigned seed = firstSeed; seconds ? Clock::now() < end : made < runs; ++seed, ++made) {
    if (auto failure = runOnce(seed)) failures.push_back(*failure);
  }
  std::ostringstream list;
  for (const auto& failure : failures) list << "\n  " << failure;
  EXPECT_TRUE(failures.empty()) << failures.size() << " of " << made
                                << " runs failed:" << list.str();
  std::cout << made << " runs from seed " << firstSeed << ", " << failures.size() << " failed"
            << std::endl;
}

}  // namespace
}  // namespace nuv
