// The console under random operation: user actions and bench faults drawn from seeded
// rows (Rows.cpp) drive the console window on simulated hubs, and after every step the
// safety invariants (Watch.h) are checked against the hubs' own state.
//
//   safety_random_test [--seconds S] [--min-steps N] [--seed N] [--steps N]
//                      [--shrink-seconds S] [--verbose]
//   safety_random_test --replay "SEED: step; step; ..."
//   ... --ignore INVARIANT[,...]  counts those violations instead of stopping, and
//   ... --without ROW[,...]       never draws those rows: both to look past a fault
//       already known; such a run says it is not a full check
//
// Seeds N, N+1, ... run one after the other, each a plan of --steps steps on a fresh
// bench, until S seconds are used and at least --min-steps steps ran. A violation stops the run: it
// prints the seed, the step, what did not hold, and the shortest list of steps found that still
// fails, ready to replay. The environment can say the same: NUV_SAFETY_SECONDS, NUV_SAFETY_SEED,
// NUV_SAFETY_REPLAY, NUV_SAFETY_IGNORE, NUV_SAFETY_WITHOUT. Exit status 0 when every invariant
// held, 1 on a violation, 2 for a bad command line.

#include <signal.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <set>
#include <sstream>
#include <string>

#include "tests/safety/Rows.h"
#include "tests/safety/Trial.h"

namespace {

using nuv::safety::Figures;
using nuv::safety::Replay;
using Clock = std::chrono::steady_clock;

struct Settings {
  double seconds = 60;
  int minSteps = 0;
  unsigned seed = 1;
  int steps = 250;
  int shrinkSeconds = 120;
  bool verbose = false;
  std::optional<Replay> replay;
  std::set<std::string> ignored;
  std::set<std::string> without;
};

// "keep-alive,settles" -> {"keep-alive", "settles"}.
void addNames(std::set<std::string>& names, const std::string& list) {
  std::istringstream in(list);
  for (std::string name; std::getline(in, name, ',');) {
    if (!name.empty()) names.insert(name);
  }
}

std::optional<std::string> environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

Settings parse(int argc, char** argv) {
  Settings settings;
  if (auto value = environment("NUV_SAFETY_SECONDS")) settings.seconds = std::stod(*value);
  if (auto value = environment("NUV_SAFETY_SEED")) settings.seed = std::stoul(*value);
  if (auto value = environment("NUV_SAFETY_REPLAY")) {
    settings.replay = nuv::safety::parseReplay(*value);
  }
  if (auto value = environment("NUV_SAFETY_IGNORE")) addNames(settings.ignored, *value);
  if (auto value = environment("NUV_SAFETY_WITHOUT")) addNames(settings.without, *value);
  for (int k = 1; k < argc; ++k) {
    const std::string option = argv[k];
    if (option == "--verbose") {
      settings.verbose = true;
      continue;
    }
    if (k + 1 == argc) throw std::invalid_argument(option + " needs a value");
    const std::string value = argv[++k];
    if (option == "--seconds") {
      settings.seconds = std::stod(value);
    } else if (option == "--seed") {
      settings.seed = static_cast<unsigned>(std::stoul(value));
    } else if (option == "--min-steps") {
      settings.minSteps = std::stoi(value);
    } else if (option == "--steps") {
      settings.steps = std::stoi(value);
    } else if (option == "--shrink-seconds") {
      settings.shrinkSeconds = std::stoi(value);
    } else if (option == "--replay") {
      settings.replay = nuv::safety::parseReplay(value);
    } else if (option == "--ignore") {
      addNames(settings.ignored, value);
    } else if (option == "--without") {
      addNames(settings.without, value);
    } else {
      throw std::invalid_argument("unknown option " + option);
    }
  }
  for (const auto& row : settings.without) static_cast<void>(nuv::safety::rowNamed(row));
  for (const auto& invariant : settings.ignored) {
    if (std::count(std::begin(nuv::safety::kInvariants), std::end(nuv::safety::kInvariants),
                   invariant) == 0) {
      throw std::invalid_argument("no invariant \"" + invariant + "\"");
    }
  }
  return settings;
}

// A firmware image the simulated boot loader takes, for "Flash".
QString writeFirmwareImage(const QTemporaryDir& dir) {
  QByteArray bytes(20000, '\x5A');
  const QByteArray marker = "NUVFW:NUV Corvane Hub 1.0.1 (flashed)";
  bytes.replace(64, marker.size() + 1, marker + '\0');
  QFile file(dir.filePath("hub.bin"));
  file.open(QIODevice::WriteOnly);
  file.write(bytes);
  return file.fileName();
}

// The console's own lines (CONNECT failures, E-STOP notes, jobs that failed) go nowhere
// unless asked for.
class Silence {
 public:
  explicit Silence(bool verbose) : out_(std::cout.rdbuf()), errors_(std::cerr.rdbuf()) {
    if (verbose) return;
    std::cout.rdbuf(nullptr);
    std::cerr.rdbuf(nullptr);
  }
  ~Silence() {
    std::cout.rdbuf(out_);
    std::cerr.rdbuf(errors_);
  }
  [[nodiscard]] std::streambuf* out() const { return out_; }

 private:
  std::streambuf* out_;
  std::streambuf* errors_;
};

int report(std::ostream& out, const Replay& replay, const nuv::safety::TrialResult& result,
           const nuv::safety::TrialSetup& setup, int shrinkSeconds) {
  const auto& violation = *result.violation;
  out << "FAILED: \"" << violation.invariant << "\" broken after step " << result.failedAfter + 1
      << " (" << nuv::safety::stepText(replay.plan[result.failedAfter]) << ") of seed "
      << replay.seed << ":\n  " << violation.detail << "\n";
  Replay failing = replay;
  failing.plan.resize(static_cast<std::size_t>(result.failedAfter) + 1);
  if (shrinkSeconds > 0) {
    out << "shrinking " << failing.plan.size() << " steps (at most " << shrinkSeconds << " s)..."
        << std::endl;
    const auto shrunk =
        nuv::safety::shrink(failing, violation, setup, std::chrono::seconds(shrinkSeconds));
    out << "shortest failing list found: " << shrunk.replay.plan.size() << " steps ("
        << shrunk.replays << " replays):\n  " << shrunk.violation.detail << "\n";
    failing = shrunk.replay;
  }
  out << "replay it: NUV_SAFETY_REPLAY='" << nuv::safety::replayText(failing)
      << "' safety_random_test" << std::endl;
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // A full disk is simulated by a file size limit: writes past it must fail, not kill.
  signal(SIGXFSZ, SIG_IGN);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  Settings settings;
  try {
    settings = parse(argc, argv);
  } catch (const std::exception& error) {
    std::cerr << "safety_random_test: " << error.what() << std::endl;
    return 2;
  }
  QApplication application(argc, argv);
  const QTemporaryDir images;
  const nuv::safety::TrialSetup setup{RODODO_DIR, writeFirmwareImage(images), settings.ignored};
  const Silence silence(settings.verbose);
  std::ostream out(silence.out());

  Figures figures;
  const auto start = Clock::now();
  const auto elapsed = [&start] {
    return std::chrono::duration<double>(Clock::now() - start).count();
  };
  int status = 0;
  if (settings.replay) {
    out << "replaying seed " << settings.replay->seed << ", " << settings.replay->plan.size()
        << " steps" << std::endl;
    const auto result =
        nuv::safety::runTrial(*settings.replay, setup, figures, [] { return false; });
    if (result.violation) status = report(out, *settings.replay, result, setup, 0);
  } else {
    const auto until = start + std::chrono::duration_cast<Clock::duration>(
                                   std::chrono::duration<double>(settings.seconds));
    const auto timeUp = [&] { return Clock::now() >= until && figures.steps >= settings.minSteps; };
    for (unsigned seed = settings.seed; !timeUp(); ++seed) {
      const Replay replay{seed, nuv::safety::drawPlan(seed, settings.steps, settings.without)};
      const auto result = nuv::safety::runTrial(replay, setup, figures, timeUp);
      if (result.violation) {
        status = report(out, replay, result, setup, settings.shrinkSeconds);
        break;
      }
    }
  }
  out << (status == 0 ? "every invariant held: " : "");
  figures.print(out, elapsed());
  for (const auto& invariant : settings.ignored) {
    out << "NOT A FULL CHECK: the invariant \"" << invariant << "\" was ignored" << std::endl;
  }
  for (const auto& row : settings.without) {
    out << "NOT A FULL CHECK: the row \"" << row << "\" was left out" << std::endl;
  }
  return status;
}
