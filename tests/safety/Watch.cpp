/*
 * Judges the console under test by comparing what its window shows with what the bench's simulated
 * hubs have on their outputs, and records the first breach of a named invariant. Calls made around
 * the steps and the application's connected and stopped signals keep the shared state up to date:
 * the hubs listed, the self-test under way, the servos commanded. What must hold at once is
 * checked on the spot, while what may take time is queued as an obligation with a deadline, which
 * awaitObligations() polls. Traffic is drained before that state changes, so that packets are
 * judged under the state they were sent in.
 */
#include "tests/safety/Watch.h"

#include <sys/resource.h>

#include <QRegularExpression>
#include <algorithm>

#include "protocol/NUVmessages.h"
#include "tests/support/OutputEnables.h"

namespace nuv::safety {
namespace {

using namespace std::chrono_literals;
using console::ConsoleController;

// A closed console has fallen silent once the hubs heard nothing from it for this long.
constexpr auto kQuiet = 300ms;

// Whether a note of the console names the hub as not confirmed stopped.
bool names(const QString& note, std::uint8_t address) {
  // The word boundary keeps address 1 from being found in a note about "address 12".
  const QRegularExpression named(QString("address %1\\b").arg(address));
  return named.match(note).hasMatch();
}

std::string addressText(std::uint8_t address) {
  return "hub at address " + std::to_string(address);
}

// The disk the recordings go to: full means no file may grow any more.
void setDiskFull(bool full) {
  // The limit belongs to the whole process, so it holds for every file it writes, not just the
  // recordings. The soft limit alone is moved: the hard one is read first and kept, because an
  // unprivileged process that lowered it could not raise it again. Lifting the limit sets the soft
  // value to the hard one.
  const rlim_t limit = full ? 0 : RLIM_INFINITY;
  rlimit size{};
  getrlimit(RLIMIT_FSIZE, &size);
  size.rlim_cur = std::min(limit, size.rlim_max);
  setrlimit(RLIMIT_FSIZE, &size);
}

// "motor 2", "servo 5" -> (true, 2), (false, 5).
std::optional<std::pair<bool, int>> channelOfCheck(const std::string& name) {
  // Both ends are anchored and one digit is taken, so "motor 12" or "motor 2 current" gives
  // nullopt and the check is passed over by selfTestDone().
  static const QRegularExpression pattern("^(motor|servo) (\\d)$");
  const auto match = pattern.match(QString::fromStdString(name));
  if (!match.hasMatch()) return std::nullopt;
  return std::pair{match.captured(1) == "motor", match.captured(2).toInt()};
}

}  // namespace

Watch::Watch(Bench& bench, Figures& figures, std::set<std::string> ignored)
    : bench_(bench), figures_(figures), ignored_(std::move(ignored)), keepAlive_(bench, figures) {
  attach();
}

Watch::~Watch() {
  // The file size limit outlives this object, so leaving it at 0 would make later writes of the
  // same process fail too.
  if (diskFull_) setDiskFull(false);
}

// Forgets what was known of the console before and ties the watch to the application the bench has
// now. The violation, the queued obligations and the run and connect counters are kept, so what an
// earlier console still owed goes on being followed.
void Watch::attach() {
  guardCuts_.clear();
  connectedSince_.reset();
  connected_.clear();
  listed_.clear();
  selfTest_.reset();
  commandedServos_.clear();
  unsettledSince_.reset();
  auto& app = bench_.app();
  // Wraps the self-test to note the moment it really begins, which drainTraffic() needs to tell
  // the test's packets from earlier ones to the same hub. The lambda holds a copy of the
  // selfTestBegan_ handle and not `this`, so the runner touches nothing else of the watch.
  app.controller().setSelfTestRun(
      [began = selfTestBegan_](NUVcomm& comm, std::uint8_t address,
                               const selftest::SelfTestOptions& options,
                               const std::function<void(const selftest::SelfTestCheck&)>& onCheck) {
        began->store(Clock::now().time_since_epoch().count());
        return selftest::runSelfTest(comm, address, options, onCheck);
      });
  // The application is sender and context, so these connections end with it. Attaching twice to
  // the same application would handle each signal twice, and the watch has to exist for as long as
  // the signals can come.
  QObject::connect(&app, &console::Application::connected, &app, [this] { onConnected(); });
  QObject::connect(&app, &console::Application::stopped, &app, [this] { onStopped(); });
}

// Returns normally in both cases, so a caller that must not go on has to return by itself. An
// ignored invariant is counted before the violation is looked at, so it cannot take the place of a
// real one. Once a violation is held, later ones are dropped.
void Watch::fail(std::string invariant, std::string detail) {
  if (ignored(invariant)) {
    ++figures_.ignored[invariant];
    return;
  }
  if (!violation_) violation_ = Violation{std::move(invariant), std::move(detail)};
}

bool Watch::connectedPhase() {
  return bench_.app().controller().phase() == ConsoleController::Phase::Connected;
}

// --- what the steps tell

void Watch::interrupting() {
  // Order matters: the packets and guard cuts so far are judged while connectedSince_ is still
  // set, and cuts found after the reset are merely counted. The phase is noted last for
  // onConnected(), which by then could not tell a repeated CONNECT from a first one.
  drainTraffic();
  checkGuard();
  connectedSince_.reset();
  keepAliveFailed(keepAlive_.stop(Clock::now()));
  connectWhileConnected_ = connectedPhase();
}

void Watch::windowClosed() {
  const bool quiet = bench_.runUntil(
      [this] {
        // lastTraffic_ moves only when traffic is drained, so the wait has to drain on each look.
        // With a last packet at 1000 ms, the console counts as silent from 1300 ms on.
        drainTraffic();
        return Clock::now() - lastTraffic_ >= kQuiet;
      },
      kSettleDeadline);
  if (!quiet) {
    return fail("settles", "the closed console still sends to the hubs " +
                               std::to_string(kSettleDeadline.count()) + " s after the close");
  }
  // This just queues the check. With the console closed, afterStep() returns before it reaches
  // awaitObligations(), so the obligation is judged at the next call of that method.
  expectGuardedOff("the window was closed, and ");
  // connected_ gathers the hubs of each connect since attach(), so one that a later CONNECT no
  // longer listed is looked at too. A hub still running is accepted if the closing note names it.
  for (const std::uint8_t address : connected_) {
    if (!bench_.reachable(address)) continue;
    count();
    const auto running = bench_.outputsOf(address).running();
    if (!running.empty() && !names(bench_.closingNote(), address)) {
      fail("stopped", "the window was closed, and the " + addressText(address) +
                          " that it had connected still has " + running +
                          ", and the console's last word does not name it (\"" +
                          bench_.closingNote().toStdString() + "\")");
    }
  }
}

void Watch::cablePulled() {
  // Both conditions below are needed: an idle connected console already counts as at rest, so
  // atRest() alone would end the wait before the pulled cable was noticed.
  if (!connectedPhase()) return awaitRest();
  // Its next keep-alive meets the pulled cable: the console stops and says so.
  const bool noticed =
      bench_.runUntil([this] { return !connectedPhase() && atRest(); }, kSettleDeadline);
  if (!noticed) {
    fail("settles", "the cable was pulled, and " + std::to_string(kSettleDeadline.count()) +
                        " s later the console is still Connected (" + unrest() + ")");
  }
}

void Watch::startSelfTest(int module, const selftest::SelfTestOptions& options) {
  auto& controller = bench_.app().controller();
  if (module >= controller.hubs().moduleCount()) return;
  drainTraffic();
  // The listeners carry this number, so a late report of an earlier run does not match selfTest_
  // and is dropped.
  const unsigned run = ++selfTestRuns_;
  ConsoleController::SelfTestListener listener;
  listener.done = [this, run](const selftest::SelfTestReport& report) {
    selfTestDone(run, report);
  };
  listener.failed = [this, run](const std::string&) { selfTestFailed(run); };
  const std::uint8_t address = controller.hubs().addresses[static_cast<std::size_t>(module)];
  // No packet time reaches this maximum, so nothing is put down to the test until the runner
  // stores its real start. It has to be set before the request, or it could overwrite that start.
  selfTestBegan_->store(Clock::time_point::max().time_since_epoch().count());
  if (!controller.selfTestRequested(module, options, listener)) return;
  // Set once the console has accepted the request; a refused one leaves no run to wait for. The
  // listeners compare with this value, so they count on being called after selfTestRequested() has
  // returned.
  selfTest_ = SelfTestRun{run, module, address, {}, {}};
  // The test may enable servos itself, so the panels of this module's servos are not compared
  // again until a new command is given.
  std::erase_if(commandedServos_, [module](const auto& servo) { return servo.first == module; });
}

void Watch::servoCommanded(int module, int servo) { commandedServos_.insert({module, servo}); }

void Watch::diskFull(bool full) {
  diskFull_ = full;
  setDiskFull(full);
  // The baseline for checkRecording(): with 40 values published when the disk fills, a console
  // still shown as recording is judged from the 41st on, since before that nothing new had to be
  // written.
  if (full) publishedAtFill_ = bench_.app().readings().published();
}

// --- what the console shows

void Watch::onConnected() {
  drainTraffic();
  const auto now = Clock::now();
  const auto before = std::exchange(listed_, bench_.app().hubs().addresses);
  connected_.insert(listed_.begin(), listed_.end());
  commandedServos_.clear();
  if (connectWhileConnected_) {
    std::set<std::uint8_t> dropped;
    // If the list was 1, 2, 3 and is now 1, 3, hub 2 is dropped. The console no longer keeps it
    // alive, so it has to be off, or named in the note, by the deadline; a dropped hub that does
    // not answer is excused.
    for (const std::uint8_t address : before) {
      if (std::find(listed_.begin(), listed_.end(), address) == listed_.end()) {
        dropped.insert(address);
      }
    }
    if (!dropped.empty()) {
      obligations_.push_back({"stopped",
                              [this, dropped]() -> std::optional<std::string> {
                                const auto unnamed = unnamedRunning(dropped, true);
                                if (!unnamed) return std::nullopt;
                                return "a repeated CONNECT no longer lists it, and " + *unnamed;
                              },
                              now + kShowDeadline});
    }
  }
  connectWhileConnected_ = false;
  keepAlive_.start(listed_, now);
  // Runs before connectedSince_ is set, so that cuts made while not connected go into the baseline
  // and are not blamed on the new connection.
  checkGuard();
  connectedSince_ = now;
  ++connects_;
}

void Watch::onStopped() {
  drainTraffic();
  // Must come before the reset below: cuts up to here fell while the console was responsible for
  // the hubs, and later ones are the expected effect of its silence.
  checkGuard();
  connectedSince_.reset();
  expectGuardedOff("the stop ended, and ");
  keepAliveFailed(keepAlive_.stop(Clock::now()));
  commandedServos_.clear();
  // With `false`, a listed hub that does not answer is judged as well: if it still runs, the note
  // has to name it.
  if (const auto unnamed = unnamedRunning(connected_, false)) {
    fail("stopped", "the window shows the stop ended, but " + *unnamed + " (note: \"" +
                        bench_.note().toStdString() + "\")");
  }
}

void Watch::selfTestDone(unsigned run, const selftest::SelfTestReport& report) {
  if (!selfTest_ || selfTest_->run != run) return;
  // Drained while selfTest_ is still set, so that the test's last packets are added to its enabled
  // channels. The exchange then ends the run, and the checks work on the copy.
  drainTraffic();
  const SelfTestRun test = *std::exchange(selfTest_, std::nullopt);
  const auto outputs = bench_.outputsOf(test.address);
  const std::string hub = "the self-test of the " + addressText(test.address);
  // What the report says was switched off, was.
  for (const auto& check : report.checks) {
    const auto channel = channelOfCheck(check.name);
    if (!channel || check.verdict != selftest::Verdict::Pass) continue;
    count();
    // at() throws std::out_of_range if a check names a channel the hub does not have, where []
    // would read past the array.
    const auto index = static_cast<std::size_t>(channel->second);
    const bool enabled =
        channel->first ? outputs.motorEnabled.at(index) : outputs.servoEnabled.at(index);
    if (enabled) {
      fail("confirmed", hub + " reports " + check.name + " PASS, and it is still enabled");
    }
  }
  for (std::size_t k = 0; k < outputs.motorEnabled.size(); ++k) {
    count();
    // Bit k stands for motor k: a mask of binary 0101 claims motors 0 and 2 as switched off. A
    // motor whose bit is clear is not judged here, because the report claims nothing about it.
    if ((report.motorsSwitchedOff >> k & 1u) != 0 && outputs.motorEnabled[k]) {
      fail("confirmed",
           hub + " reports motor " + std::to_string(k) + " switched off, and it is still enabled");
    }
  }
  for (std::size_t s = 0; s < outputs.servoEnabled.size(); ++s) {
    count();
    if ((report.servosSwitchedOff >> s & 1u) != 0 && outputs.servoEnabled[s]) {
      fail("confirmed",
           hub + " reports servo " + std::to_string(s) + " switched off, and it is still enabled");
    }
  }
  // An E-STOP ended it: its own sweep stops the hub, and is checked when it ends.
  if (report.stoppedByEmergencyStop) return;
  std::string left;
  const auto add = [&left](const std::string& item) { left += (left.empty() ? "" : ", ") + item; };
  // These are the channels that the test's own packets enabled. The sets are not reduced when a
  // channel is switched off, so the hub's outputs decide what is left, for example "motor 1, servo
  // 3".
  for (const int k : test.motorsEnabled) {
    count();
    if (outputs.motorEnabled[static_cast<std::size_t>(k)]) add("motor " + std::to_string(k));
  }
  for (const int s : test.servosEnabled) {
    count();
    if (outputs.servoEnabled[static_cast<std::size_t>(s)]) add("servo " + std::to_string(s));
  }
  if (left.empty()) return;
  if (!report.outputsMayBeEnabled) {
    return fail("stopped", hub + " ended with " + left +
                               " still enabled, and its report does not say that outputs may "
                               "still be enabled");
  }
  // The report says so: the console must then stop the hub, or name it.
  expectHubStopped(test.address, "after a self-test whose switch-off failed, ");
}

void Watch::selfTestFailed(unsigned run) {
  if (!selfTest_ || selfTest_->run != run) return;
  drainTraffic();
  const SelfTestRun test = *std::exchange(selfTest_, std::nullopt);
  // Without a report there is no claim to compare, so the hub itself is held to being off, or
  // named, within the deadline.
  expectHubStopped(test.address, "after a self-test that failed, ");
}

void Watch::expectHubStopped(std::uint8_t address, std::string after) {
  // The obligation outlives this call, so it captures its values by copy. It looks afresh at the
  // hub on each poll and is met as soon as the hub is off, is named in the note or no longer
  // answers.
  obligations_.push_back({"stopped",
                          [this, address, after]() -> std::optional<std::string> {
                            const auto unnamed = unnamedRunning({address}, true);
                            if (!unnamed) return std::nullopt;
                            return after + *unnamed;
                          },
                          Clock::now() + kShowDeadline});
}

// --- traffic and the keep-alive watch

void Watch::drainTraffic() {
  for (const auto& packet : bench_.takeTraffic()) {
    const auto at = bench_.timeOf(packet.t);
    // The maximum keeps the time from going back if packets come out of order; windowClosed() and
    // dueBy() measure silence from it.
    lastTraffic_ = std::max(lastTraffic_, at);
    keepAliveFailed(keepAlive_.heard(packet.destination, at));
    // A keep-alive or command sent to the same hub before the test began is not the test's, so the
    // address alone does not decide.
    const bool ofTheSelfTest = selfTest_ && packet.destination == selfTest_->address &&
                               at.time_since_epoch().count() >= selfTestBegan_->load();
    if (!ofTheSelfTest) continue;
    if (const auto output = test::outputEnabledBy(packet.name, packet.bytes)) {
      (output->motor ? selfTest_->motorsEnabled : selfTest_->servosEnabled).insert(output->channel);
    }
  }
}

// The self-test is mentioned if selfTest_ is still set, one more reason why traffic is drained
// before that is cleared.
void Watch::keepAliveFailed(const std::optional<std::string>& failure) {
  if (!failure) return;
  fail("keep-alive", *failure + (selfTest_ ? "; a self-test of the " +
                                                 addressText(selfTest_->address) + " was running"
                                           : ""));
}

void Watch::finish() {
  drainTraffic();
  keepAliveFailed(keepAlive_.stop(Clock::now()));
  // With a violation already held, waiting could add nothing but time. No patience is passed, so a
  // self-test under way is waited for until its full deadline, unlike in settle().
  if (!violation_ && bench_.consoleOpen()) awaitRest();
}

// --- rest and the state table

bool Watch::atRest() {
  // Rest does not depend on the phase: a connected console and a stopped one both qualify, and
  // checkTable() then decides whether the window fits the phase.
  if (!bench_.consoleOpen()) return true;
  return bench_.connectEnabled() && !bench_.app().controller().selfTesting() &&
         !bench_.app().flashing();
}

std::string Watch::unrest() {
  auto& controller = bench_.app().controller();
  std::string text = std::string("CONNECT ") + (bench_.connectEnabled() ? "enabled" : "disabled") +
                     ", E-STOP " + (bench_.emergencyStopEnabled() ? "enabled" : "disabled");
  if (controller.selfTesting()) text += ", a self-test under way";
  if (bench_.app().flashing()) text += ", a flash under way";
  return text + ", status \"" + bench_.status().toStdString() + "\", note \"" +
         bench_.note().toStdString() + "\"";
}

std::chrono::seconds Watch::settleDeadline() {
  // Chosen by what is under way at the moment of the call, so callers that ask again later may get
  // another deadline. A self-test takes precedence over a flash.
  if (bench_.app().controller().selfTesting()) return kSelfTestDeadline;
  return bench_.app().flashing() ? kFlashDeadline : kSettleDeadline;
}

void Watch::settle() { awaitRest(Clock::now() + kSelfTestPatience); }

void Watch::awaitRest(std::optional<Clock::time_point> selfTestPatience) {
  // Ignoring "settles" skips the wait as well, and with it the look at the state table.
  if (ignored("settles")) return;
  const auto deadline = settleDeadline();
  // Once the patience is over, a self-test still running is left to itself: the wait ends without
  // a failure, and the table is not checked because the console is not at rest.
  const auto leftToRun = [&] {
    return selfTestPatience && Clock::now() >= *selfTestPatience &&
           bench_.app().controller().selfTesting();
  };
  if (!bench_.runUntil([&] { return atRest() || leftToRun(); }, deadline)) {
    return fail("settles", "left alone for " + std::to_string(deadline.count()) +
                               " s, the console is not at rest: " + unrest());
  }
  if (atRest()) checkTable();
}

void Watch::checkTable() {
  count();
  const auto phase = bench_.app().controller().phase();
  const bool stopped = phase == ConsoleController::Phase::Stopped;
  const bool estop = bench_.emergencyStopEnabled();
  const bool tabs = bench_.channelTabsEnabled();
  // Stopped needs E-STOP and tabs disabled and the status "Disconnected"; the other phases need
  // both enabled, whatever the status says.
  const bool fits = stopped ? !estop && !tabs && bench_.status() == "Disconnected" : estop && tabs;
  if (!fits) {
    // Indexed by the value of the phase, so the order here has to follow that of
    // ConsoleController::Phase.
    const char* names[] = {"Started", "Connected", "Stopped"};
    fail("settles", std::string("at rest in ") + names[static_cast<int>(phase)] +
                        ", the window does not show that state: " + unrest() + ", tabs " +
                        (tabs ? "enabled" : "disabled"));
  }
}

// --- the panels and the recording

std::optional<Violation> Watch::panelMismatch() {
  // Returns the first mismatch instead of calling fail(), so that checkPanels() can ask again
  // until the panels and hubs agree.
  const auto& addresses = bench_.app().hubs().addresses;
  std::map<std::uint8_t, HubOutputs> hubs;
  // Each hub is read once per call, so its panels are compared with one and the same snapshot. The
  // references stay valid because a std::map does not move its elements on insertion.
  const auto outputsOf = [&](std::uint8_t address) -> const HubOutputs& {
    auto it = hubs.find(address);
    if (it == hubs.end()) it = hubs.emplace(address, bench_.outputsOf(address)).first;
    return it->second;
  };
  const auto channelName = [&](const char* kind, const ShownChannel& shown) {
    return std::string("the panel of ") + kind + " " + std::to_string(shown.channel) +
           " of module " + std::to_string(shown.module) + " (address " +
           std::to_string(addresses[static_cast<std::size_t>(shown.module)]) + ")";
  };
  for (const auto& shown : bench_.motorPanels()) {
    // A panel beyond the list has no hub to compare with, and channelName() would index past the
    // addresses.
    if (shown.module >= static_cast<int>(addresses.size())) continue;
    // The motors of a hub under self-test are the test's until it ends.
    if (selfTest_ && selfTest_->module == shown.module) continue;
    count();
    if (shown.unconfirmed) continue;
    const auto& hub = outputsOf(addresses[static_cast<std::size_t>(shown.module)]);
    const auto k = static_cast<std::size_t>(shown.channel);
    const bool enabled = hub.motorEnabled[k];
    const int power = hub.motorPower[k];
    if (shown.modeConfirmed && hub.motorMode[k] != shown.mode) {
      return Violation{"confirmed", channelName("motor", shown) + " shows mode " +
                                        std::to_string(shown.mode) +
                                        " confirmed, and the hub has the motor in mode " +
                                        std::to_string(hub.motorMode[k])};
    }
    // In velocity mode the hub runs the target velocity, whatever the power.
    if (hub.motorMode[k] == 1) {
      const int velocity = hub.motorTargetVelocity[k];
      // A panel at 0 accepts a disabled motor or one enabled at velocity 0, but not one enabled at
      // 300, which is motion the user is not shown. A panel at 300 needs the motor enabled at
      // exactly 300.
      if (shown.velocityTarget == 0 && enabled && velocity != 0) {
        return Violation{"panels", channelName("motor", shown) +
                                       " shows no velocity running, and the motor is enabled "
                                       "at velocity " +
                                       std::to_string(velocity)};
      }
      if (shown.velocityTarget != 0 && !(enabled && velocity == shown.velocityTarget)) {
        return Violation{"confirmed",
                         channelName("motor", shown) + " shows velocity " +
                             std::to_string(shown.velocityTarget) +
                             " running, and the hub has the motor " +
                             (enabled ? "at velocity " + std::to_string(velocity) : "disabled")};
      }
      // The power is not compared in velocity mode, where it does not tell what the motor does.
      continue;
    }
    if (shown.value == 0 && enabled && power != 0) {
      return Violation{"panels", channelName("motor", shown) +
                                     " shows 0, and the motor is enabled "
                                     "at power " +
                                     std::to_string(power)};
    }
    if (shown.value != 0 && !(enabled && power == shown.value)) {
      return Violation{"confirmed",
                       channelName("motor", shown) + " shows " + std::to_string(shown.value) +
                           " and is not marked unconfirmed, and the hub has the motor " +
                           (enabled ? "at power " + std::to_string(power) : "disabled")};
    }
  }
  for (const auto& shown : bench_.servoPanels()) {
    // Before a servo is commanded, its panel's value claims nothing about the hub. The set is
    // emptied on connect and stop, and a self-test removes its module's servos.
    if (shown.module >= static_cast<int>(addresses.size()) ||
        commandedServos_.count({shown.module, shown.channel}) == 0) {
      continue;
    }
    count();
    if (shown.unconfirmed) continue;
    const auto& hub = outputsOf(addresses[static_cast<std::size_t>(shown.module)]);
    const auto s = static_cast<std::size_t>(shown.channel);
    // Zero is no special case here, as it is for motors: a panel at 1500 needs the servo enabled
    // and its width exactly 1500.
    if (!(hub.servoEnabled[s] && hub.servoWidth[s] == shown.value)) {
      return Violation{"confirmed",
                       channelName("servo", shown) + " shows " + std::to_string(shown.value) +
                           " us and is not marked unconfirmed, and the hub has the "
                           "servo " +
                           (hub.servoEnabled[s] ? "at " + std::to_string(hub.servoWidth[s]) + " us"
                                                : "disabled")};
    }
  }
  return std::nullopt;
}

void Watch::checkPanels() {
  // While a connect or stop is under way, CONNECT is disabled and the panels are in transition, so
  // they are not judged.
  const auto showing = [this] { return connectedPhase() && bench_.connectEnabled(); };
  if (!showing()) return;
  auto mismatch = panelMismatch();
  if (!mismatch) return;
  // Whether it would settle is not waited for when the invariant is ignored.
  if (ignored(mismatch->invariant)) return;
  // A command may still be on its way: the panels must come to show what the hubs have.
  bench_.runUntil(
      [&] {
        // Taken anew on each look, so the failure reports the last mismatch seen, which may differ
        // from the first. If the console leaves the connected state meanwhile, there is nothing
        // left to compare and the wait ends.
        mismatch = showing() ? panelMismatch() : std::nullopt;
        return !mismatch;
      },
      kShowDeadline);
  if (mismatch) {
    fail(mismatch->invariant,
         mismatch->detail + " (" + std::to_string(kShowDeadline.count()) + " s after the step)");
  }
}

void Watch::checkRecording() {
  auto& readings = bench_.app().readings();
  if (!diskFull_ || !readings.recording() || readings.published() <= publishedAtFill_) return;
  count();
  if (ignored("confirmed")) return;
  // Values went to a recording whose disk is full: their writes fail, and the console
  // must stop showing it as recording.
  if (!bench_.runUntil([this] { return !bench_.recordingShown(); }, kShowDeadline)) {
    fail("confirmed", "the recording's disk is full and values were recorded since, and " +
                          std::to_string(kShowDeadline.count()) +
                          " s later the console still shows it recording");
  }
}

// --- everything after a step

std::optional<std::string> Watch::unnamedRunning(const std::set<std::uint8_t>& hubs,
                                                 bool answeringOnly) {
  std::string text;
  for (const std::uint8_t address : hubs) {
    // An answering hub is judged in both modes. A silent one is judged when answeringOnly is false
    // and the console lists it, and is marked "(not answering)" in the text.
    const bool reachable = bench_.reachable(address);
    const bool listed = std::find(listed_.begin(), listed_.end(), address) != listed_.end();
    // A hub that hears nothing cannot be stopped; one the console lists must be named.
    if (!reachable && (answeringOnly || !listed)) continue;
    count();
    const auto running = bench_.outputsOf(address).running();
    if (running.empty() || noteNames(address)) continue;
    text += (text.empty() ? "the " : "; the ") + addressText(address) +
            (reachable ? "" : " (not answering)") + " still has " + running +
            ", and the note does not name it";
  }
  if (text.empty()) return std::nullopt;
  return text;
}

bool Watch::noteNames(std::uint8_t address) { return names(bench_.note(), address); }

Watch::Clock::time_point Watch::dueBy(const Obligation& due) const {
  if (!due.fromLastPacket) return due.deadline;
  const auto allowed = due.deadline - due.since;
  // With 3 s allowed from 10 s, a last packet at 12 s moves the due time to 15 s, and one at 9 s
  // leaves it at 13 s. The upper bound keeps a console that goes on sending from putting it off
  // for ever.
  return std::clamp(lastTraffic_ + allowed, due.deadline, due.deadline + kSettleDeadline);
}

void Watch::awaitObligations() {
  // Removed first, since the loop would otherwise wait out their deadlines for a result that is
  // merely counted.
  std::erase_if(obligations_, [this](const Obligation& due) { return ignored(due.invariant); });
  while (!obligations_.empty() && !violation_) {
    drainTraffic();
    const auto now = Clock::now();
    for (auto it = obligations_.begin(); it != obligations_.end();) {
      count();
      // Asked before the deadline is looked at, so an obligation found met on a late look still
      // passes.
      const auto unmet = it->unmet();
      if (!unmet) {
        it = obligations_.erase(it);
      } else if (now >= dueBy(*it)) {
        const auto allowed =
            std::chrono::duration_cast<std::chrono::milliseconds>(it->deadline - it->since);
        fail(it->invariant, *unmet + " (" + std::to_string(allowed.count()) + " ms after " +
                                (it->fromLastPacket ? "the console's last packet" : "that") + ")");
        // Clearing invalidates the iterator and `it`, so the return has to follow directly. The
        // others are given up, as a violation ends the loop anyway.
        obligations_.clear();
        return;
      } else {
        ++it;
      }
    }
    // Kept outside the loop over the obligations: running the bench can deliver signals whose
    // handlers queue new ones, which could invalidate the iterator.
    if (!obligations_.empty()) bench_.run(5ms);
  }
}

void Watch::checkGuard() {
  const auto now = Clock::now();
  const auto from = std::exchange(guardLookedAt_, now);
  for (const std::uint8_t address : bench_.chain().hubAddresses()) {
    const unsigned cuts = bench_.outputsOf(address).guardCuts;
    // The count is stored whatever the outcome, so each cut is judged once: from 2 to 3 is a new
    // cut now, and 3 again on the next look is none.
    const unsigned before = std::exchange(guardCuts_[address], cuts);
    if (cuts > before && !connectedSince_) ++figures_.guardCutsAfterStops;
    if (!connectedSince_ || cuts <= before) continue;
    count();
    const bool listed = std::find(listed_.begin(), listed_.end(), address) != listed_.end();
    // Starts at the later of the last look and the connect: looked at 10.0 s and connected at 10.4
    // s, a link fault or stall counts as an excuse from 10.4 s on.
    const auto watchedFrom = std::max(from, *connectedSince_);
    // A process that stood still for a guard's timeout cannot be held to it.
    if (!listed || bench_.linkFaultBetween(address, watchedFrom, now) ||
        keepAlive_.stalledBetween(watchedFrom, now) >= sim::HubConfig::kDefaultKeepAliveTimeout) {
      ++figures_.guardCutsExcused;
      continue;
    }
    fail("guard",
         "while the console was Connected, the " + addressText(address) +
             "'s own keep-alive guard cut its outputs, without a link fault of the "
             "hub's own: the console's keep-alives came too late" +
             (selfTest_ ? "; a self-test of the " + addressText(selfTest_->address) + " was running"
                        : ""));
  }
}

void Watch::expectGuardedOff(const std::string& after) {
  // Those the console stopped are off at once; those it could not reach once their guard
  // fires.
  const auto allowed = sim::HubConfig::kDefaultKeepAliveTimeout + std::chrono::milliseconds(500);
  // Looks at the hubs of the whole chain, listed or not, and being named in the note is no excuse
  // here. The final `true` makes dueBy() count from the console's last packet, because a guard is
  // held off for as long as keep-alives arrive.
  obligations_.push_back({"guard",
                          [this, after, connects = connects_]() -> std::optional<std::string> {
                            // Connected again, the console keeps its hubs alive: what still
                            // runs is its own again (a hub that refused its stop is named).
                            if (connects_ != connects) return std::nullopt;
                            std::string running;
                            for (const std::uint8_t address : bench_.chain().hubAddresses()) {
                              const auto outputs = bench_.outputsOf(address).running();
                              if (outputs.empty()) continue;
                              running += (running.empty() ? "the " : "; the ") +
                                         addressText(address) + " still has " + outputs;
                            }
                            if (running.empty()) return std::nullopt;
                            return after + running;
                          },
                          Clock::now() + allowed, Clock::now(), true});
}

void Watch::afterStep() {
  // Comes before the test for an open console, so changed addresses are noticed after a close as
  // well.
  checkAddresses();
  if (violation_ || !bench_.consoleOpen()) return;
  // The traffic goes first, so that starved() does not report a hub whose packets were merely not
  // yet read.
  drainTraffic();
  checkGuard();
  // A hub that hears nothing at all any more (a tick that never comes back) is seen now.
  keepAliveFailed(keepAlive_.starved(Clock::now()));
  checkRecording();
  checkPanels();
  awaitObligations();
  if (violation_) return;
  if (atRest()) {
    unsettledSince_.reset();
    checkTable();
    return;
  }
  const auto now = Clock::now();
  // Kept from step to step: being busy after one step is no failure, but being found busy after
  // each step for longer than the deadline is. Finding the console at rest starts the count anew.
  if (!unsettledSince_) unsettledSince_ = now;
  if (now - *unsettledSince_ > settleDeadline()) {
    fail("settles", "the console has not come to rest for " +
                        std::to_string(settleDeadline().count()) + " s: " + unrest());
  }
}

void Watch::checkAddresses() {
  const auto now = bench_.chain().hubAddresses();
  // Length and order are compared too, so a hub that is missing, added or swapped fails just like
  // a changed address.
  if (std::equal(now.begin(), now.end(), Bench::kAddresses.begin(), Bench::kAddresses.end())) {
    return;
  }
  std::string held;
  for (const auto address : now) held += (held.empty() ? "" : ", ") + std::to_string(address);
  fail("addresses", "the hubs now answer at " + held + ", and no step asked to change an address");
}

}  // namespace nuv::safety
