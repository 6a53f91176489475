// nuv-hubsim: serves a simulated hub chain on a new pseudo-terminal until SIGINT/SIGTERM.

#include <signal.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>

#include "sim/SimulatedChain.h"
#include "sim/tools/HubSimOptions.h"
#include "tools/ExitStatus.h"

namespace {

using nuv::tools::kFailed;
using nuv::tools::kOk;
using nuv::tools::kUsage;

constexpr const char* kDescription =
    "Serves a chain of simulated NUV Corvane hubs on a new pseudo-terminal and prints\n"
    "'PTY <path>' as its first line; point a client at that path (--port PATH).\n"
    "Runs until SIGINT or SIGTERM; SIGUSR1 pulls the cable at once.\n"
    "\n"
    "Every hub answers Discovery (to 255, in the order given, 15 ms apart) and every\n"
    "command of the catalogue, with motors, servos, pins, ADC channels and I2C buses\n"
    "behind them; the hub's IMU sits on bus 0 at 0x28. Commands it does not carry out\n"
    "and out-of-range channels or values get NACK (nackCode 1 unsupported, 2 bad channel,\n"
    "3 bad value, 4 refused by --nack). Packets to addresses without a hub, with a bad\n"
    "checksum or undecodable get no answer.";

// Binds each option to a member of `a`, which CLI11 fills during parse(), so `a` has to outlive
// that call. Forms such as ADDR:CH are described here for the help text alone;
// interpretArguments() turns the collected arguments into options afterwards.
void addOptions(CLI::App& app, nuv::sim::HubSimArguments& a) {
  app.add_option("--hub", a.hubs,
                 "A hub at ADDR (1-254) whose Discovery answer carries PARENT;\n"
                 "repeat for a chain. Default: one hub at 2. PARENT defaults to 1 for\n"
                 "the first hub (USB-attached) and 0 for the others")
      ->type_name("ADDR[:PARENT]");
  app.add_option("--version", a.versions, "Version text (at most 40 characters) of the hub at ADDR")
      ->type_name("ADDR=TEXT");
  // The chip names come from the library's own lists, so the help text follows them without an
  // edit here.
  app.add_option(
         "--i2c", a.i2c,
         "Plugs a sensor chip into bus BUS (0-3) of hub HUB:\n" + nuv::sim::sensorChipsHelp())
      ->type_name("HUB:BUS=" + nuv::sensorNames("|"));
  app.add_option("--dio-input", a.dioInputs,
                 "The level applied from outside to digital pin PIN (0-7) of hub HUB;\n"
                 "pins read it while they are inputs. Default 0")
      ->type_name("HUB:PIN=0|1");
  app.add_option("--log", a.logPath,
                 "Writes every received packet as a JSON line to FILE ('-': standard\n"
                 "output): {\"t\": seconds, \"bytes\": \"51 46 ...\", \"name\": ...,\n"
                 "\"destination\": ..., \"checksumOk\": ...}")
      ->type_name("FILE");
  app.add_option("--silent", a.silent, "Fault: the hub at ADDR neither acts nor answers")
      ->type_name("ADDR");
  app.add_option("--delay", a.delays, "Fault: the hub at ADDR answers MS milliseconds late")
      ->type_name("ADDR=MS");
  app.add_option("--bad-checksum", a.badChecksums,
                 "Fault: the hub at ADDR answers with wrong checksums")
      ->type_name("ADDR");
  app.add_option("--keep-settings", a.keepSettings,
                 "Fault: the hub at ADDR acknowledges every setting it is sent but\n"
                 "keeps the value it held (only reading it back shows that)")
      ->type_name("ADDR");
  app.add_option("--nack", a.nacks,
                 "Fault: the hub at ADDR refuses MESSAGE (a catalogue name such as\n"
                 "I2CReadStatusQuery) with NACK code 4 instead of carrying it out;\n"
                 "with FIELD=VALUE only those whose payload field holds VALUE (e.g.\n"
                 "SetMotorChannelEnable:enabled=0, only the disables), with from=N\n"
                 "only from the Nth such request on (retransmissions count)")
      ->type_name("ADDR:MESSAGE[:FIELD=VALUE][:from=N]");
  app.add_option("--dead-encoder", a.deadEncoders,
                 "Fault: motor CH (0-3) of hub ADDR turns and draws current, but its\n"
                 "encoder counts nothing")
      ->type_name("ADDR:CH");
  app.add_option("--stalled-motor", a.stalledMotors,
                 "Fault: motor CH (0-3) of hub ADDR is blocked: it does not move and\n"
                 "draws its stall current while driven")
      ->type_name("ADDR:CH");
  app.add_option("--rail", a.rails,
                 "Fault: the 5 V or battery monitor of hub ADDR reads MV millivolts")
      ->type_name("ADDR:5v|battery=MV");
  app.add_option("--temperature", a.temperatures,
                 "Fault: the controller temperature of hub ADDR reads C degrees Celsius")
      ->type_name("ADDR=C");
  app.add_option("--no-imu", a.noImu,
                 "Fault: hub ADDR has no IMU: nothing answers at 0x28 on bus 0")
      ->type_name("ADDR");
  // A flag, unlike the options around it, takes no value.
  app.add_flag("--noise", a.noise, "Fault: 1 to 8 junk bytes before every answer");
  app.add_option("--lose", a.answerLoss,
                 "Fault: loses this fraction (0 to 1) of all answers on the wire; the\n"
                 "hubs still act on every command")
      ->type_name("FRACTION");
  app.add_option("--collide", a.collisions,
                 "Fault: when several hubs answer one packet (Discovery), each answer\n"
                 "collides with the one before it with this probability (0 to 1),\n"
                 "breaking the earlier one")
      ->type_name("FRACTION");
  app.add_option("--seed", a.seed, "Seed of the random faults (--lose, --collide); default 1")
      ->type_name("N");
  app.add_option("--pull-cable-after", a.pullCableAfterMs,
                 "Fault: closes the pseudo-terminal after MS milliseconds, as a pulled\n"
                 "cable; the program then waits for its signal")
      ->type_name("MS");
  app.add_option("--keepalive-timeout", a.keepAliveTimeoutMs,
                 "Every hub guards itself as hub firmware does: once it has heard a\n"
                 "packet, MS milliseconds without one disable its motors and servos and\n"
                 "set bit 1 (0x02) of its module status word. Default: 2500, as on a\n"
                 "real hub; 0 turns the guard off (kinder than any real hub)")
      ->type_name("MS");
  app.add_flag("--boot-loader", a.bootLoader,
               "The USB-attached hub starts in its boot loader, as after the console's\n"
               "CBUS entry: the line speaks the boot-loader protocol (rododo) until a\n"
               "verified image runs");
}

// Builds the options for the chain. The options hold just a plain pointer to the log stream, so
// `file` hands its ownership to the caller, who must keep it alive as long as the chain. An empty
// path leaves jsonLog at its default and `file` untouched.
nuv::sim::ChainOptions chainOptions(const std::string& logPath, unsigned seed,
                                    std::unique_ptr<std::ofstream>& file) {
  nuv::sim::ChainOptions options;
  options.seed = seed;
  if (logPath == "-") {
    options.jsonLog = &std::cout;
  } else if (!logPath.empty()) {
    // Opening it this way empties a file that already exists.
    file = std::make_unique<std::ofstream>(logPath);
    // Ends up in main's handler, which prints the message and returns kFailed.
    if (!*file) throw std::runtime_error("cannot write the log file " + logPath);
    options.jsonLog = file.get();
  }
  return options;
}

void pullCable(nuv::sim::SimulatedChain& chain) {
  // Makes repeated requests harmless: a second SIGUSR1 neither pulls again nor prints the message
  // twice.
  if (chain.cablePulled()) return;
  chain.pullCable();
  std::cerr << "nuv-hubsim: cable pulled" << std::endl;
}

// Waits for SIGINT or SIGTERM. SIGUSR1 pulls the cable, and so does the end of
// --pull-cable-after. The signals are blocked in every thread.
void runUntilSignal(nuv::sim::SimulatedChain& chain, const nuv::sim::HubSimOptions& options,
                    const sigset_t& signals) {
  using Clock = std::chrono::steady_clock;
  std::optional<Clock::time_point> pullAt;
  // A fixed point in time rather than a remaining duration, so that going round the loop again
  // does not prolong the wait.
  if (options.pullCableAfter) pullAt = Clock::now() + *options.pullCableAfter;
  for (;;) {
    int received = 0;
    // Once the cable is pulled, by timer or by signal, the loop must leave this branch: with the
    // deadline in the past the wait would be zero and the loop would spin.
    if (pullAt && !chain.cablePulled()) {
      // The deadline may already have passed, and a negative time is not valid in a timespec.
      const auto left = std::max(Clock::duration::zero(), *pullAt - Clock::now());
      // Splits the rest into the two parts of a timespec: 2500 ms become 2 s and 500000000 ns. The
      // second part relies on the clock counting in nanoseconds, as steady_clock does in the usual
      // Linux libraries.
      const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
      const timespec wait{static_cast<time_t>(seconds.count()),
                          static_cast<long>((left - seconds).count())};
      received = ::sigtimedwait(&signals, nullptr, &wait);
      if (received < 0) {
        // EAGAIN means that the time ran out without a signal. After any other error, such as an
        // interrupted call, the loop recomputes what is left and waits again.
        if (errno == EAGAIN) pullCable(chain);
        continue;
      }
    } else {
      ::sigwait(&signals, &received);
    }
    // The set holds three signals, so anything but SIGUSR1 is SIGINT or SIGTERM.
    if (received != SIGUSR1) return;
    pullCable(chain);
  }
}

}  // namespace

// Parses, checks, blocks the signals, builds the chain and then waits, in that order. Problems
// with the command line end in kUsage before a pseudo-terminal exists; exceptions from the later
// steps end in kFailed.
int main(int argc, char** argv) {
  CLI::App app(kDescription, "nuv-hubsim");
  nuv::sim::HubSimArguments arguments;
  addOptions(app, arguments);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // exit() prints the help or the error and returns 0 for a request such as --help. CLI11's
    // other codes are all mapped to kUsage, so that they cannot be confused with the shared exit
    // statuses.
    const int status = app.exit(error);
    return status == 0 ? kOk : kUsage;
  }

  nuv::sim::HubSimOptions options;
  try {
    // Catches what the parser lets through, with the same status as a syntax error.
    options = nuv::sim::interpretArguments(arguments);
  } catch (const std::invalid_argument& error) {
    std::cerr << "nuv-hubsim: " << error.what() << "\n";
    return kUsage;
  }

  // Blocked before the serving thread starts, so that it inherits the mask.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGUSR1);
  // Blocking is also what makes the waiting work: a signal that arrives during start-up stays
  // pending until runUntilSignal() collects it, whereas unblocked, each of the three would by
  // default end the process.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  try {
    // Declared before the chain and therefore destroyed after it, so the chain's pointer to the
    // log stream stays valid for its whole life.
    std::unique_ptr<std::ofstream> logFile;
    nuv::sim::SimulatedChain chain(options.hubs,
                                   chainOptions(options.logPath, options.seed, logFile));
    // Faults and boot loader are set up before the path is printed, so a client that waits for the
    // PTY line meets the chain as it was ordered.
    nuv::sim::applyFaults(chain, options);
    if (options.bootLoader) chain.enterBootLoader();
    // endl flushes: through a pipe the line would otherwise sit in the buffer while the program
    // waits, and a parent process reading it would hang.
    std::cout << "PTY " << chain.ptyPath() << std::endl;
    runUntilSignal(chain, options, signals);
  } catch (const std::exception& error) {
    std::cerr << "nuv-hubsim: " << error.what() << "\n";
    return kFailed;  // it could not start
  }
  // Reached after SIGINT or SIGTERM, which are the normal way to end, so a test that stops the
  // simulator sees status 0.
  return kOk;
}
