/*
 * Keeps one state per motor on the GUI thread and carries each mode or target the user asks for to
 * the hub and back. A request is written into the state as pending, takes a new number and goes
 * out as a job. The job runs on the hub thread with copies of its values and touches only the
 * session, and its end returns to the GUI thread. That end is applied only while the generation
 * and its request number still match, so a late answer cannot overwrite a newer choice. A target
 * depends on the mode: the hub's mode is read again before the target is sent, and the enable
 * comes last.
 */
#include "console/core/MotorTargets.h"

#include <limits>
#include <stdexcept>

#include "console/core/HubSession.h"
#include "device/NUVModule.h"
#include "link/Acknowledgement.h"
#include "link/LinkError.h"

namespace nuv::console {
namespace {

constexpr int kMotorsPerHub = static_cast<int>(Module::kMotors);
// Added to each failure that ends sendTarget before its enable, so the user can tell a refused
// target from a motor that may be running.
constexpr const char* kNotEnabled = "; the motor was not enabled";

// How the command just sent (`what`) went wrong; nothing when the hub acknowledged it.
std::optional<std::string> commandFailure(const HubSession& session, const std::string& what) {
  // Has to be called right after the command it names, before any read-back, because the outcome
  // belongs to the last exchange.
  const auto failure = unacknowledged(session.commMod->lastOutcome());
  if (!failure) return std::nullopt;
  return failure->about(what);
}

// What a read-back of `what` gave instead of a value.
template <class Read>
auto readBack(Read read, const std::string& what, std::string& failure)
    -> std::optional<decltype(read())> {
  // Only a LinkError becomes text in `failure`; any other exception leaves through here. `failure`
  // is untouched when the read succeeds.
  try {
    return read();
  } catch (const LinkError& error) {
    failure = "the read-back of " + what + " failed: " + error.what();
    return std::nullopt;
  }
}

// Takes the raw byte rather than a Mode, because a hub can report a mode the panels do not offer:
// 3 gives "constant current", 7 gives "mode 7".
std::string modeNumber(std::uint8_t mode) {
  switch (mode) {
    case 0:
      return "constant power";
    case 1:
      return "velocity";
    case 2:
      return "position";
    case 3:
      return "constant current";
    default:
      return "mode " + std::to_string(mode);
  }
}

// Both members can be set at once: when the disable was acknowledged but the mode was refused, the
// end is {true, "…"}, and the panel knows the motor is off although its mode is not confirmed.
struct ModeEnd {
  bool disabled = false;  // the hub acknowledged the disable
  std::optional<std::string> failure;
};

// On the hub thread: disable, power 0, the mode, its read-back.
ModeEnd sendMode(HubSession& session, int module, int motor, MotorTargets::Mode mode) {
  // Looked up when the job runs, not when it is submitted, because the list of hubs may have
  // changed while the job was queued.
  Module* hub = session.module(module);
  if (hub == nullptr) return {false, "the hub is no longer listed"};
  Motor& channel = hub->motors()[static_cast<std::size_t>(motor)];
  ModeEnd end;
  channel.disable();
  // Without an acknowledged disable the motor may still be running, so neither its power nor its
  // mode is touched.
  if (auto failure = commandFailure(session, "the disable")) return {false, failure};
  end.disabled = true;
  // The panel's power goes back to 0 with the disable, and so does the hub's: the power
  // limits a position move, which starts still until the user gives it power.
  channel.setPower(0);
  if (auto failure = commandFailure(session, "the power")) return {true, failure};
  const auto wanted = static_cast<std::uint8_t>(mode);
  channel.setMode(wanted, 1);
  if (auto failure = commandFailure(session, "the mode")) return {true, failure};
  std::string failure;
  const auto held = readBack([&channel] { return channel.getMode(); }, "the mode", failure);
  if (!held) return {true, failure};
  // An acknowledgement alone is not enough: if position (2) was sent and the hub still reports 1,
  // the end is "the hub kept velocity".
  if (held->first != wanted) return {true, "the hub kept " + modeNumber(held->first)};
  return end;
}

// On the hub thread: the hub is in `mode` (read back), the target and its read-back, then
// the enable. A motor is enabled only in the mode asked, with the target asked.
std::optional<std::string> sendTarget(HubSession& session, int module, int motor,
                                      MotorTargets::Mode mode, std::int32_t target) {
  Module* hub = session.module(module);
  if (hub == nullptr) return "the hub is no longer listed";
  Motor& channel = hub->motors()[static_cast<std::size_t>(motor)];
  std::string failure;
  // The mode is read again because the panel allows a target while the mode is pending or failed,
  // and other work may have changed the mode since. Sending a position to a motor in velocity mode
  // is ruled out here.
  const auto held = readBack([&channel] { return channel.getMode(); }, "the mode", failure);
  if (!held) return failure + kNotEnabled;
  if (held->first != static_cast<std::uint8_t>(mode)) {
    return "the hub is in " + modeNumber(held->first) + kNotEnabled;
  }
  // Constant power does not get this far, as setTarget() refuses it, so the other branch is
  // position mode. A velocity already fits 16 bits for the same reason.
  if (mode == MotorTargets::Mode::Velocity) {
    channel.setTargetVelocity(target);
  } else {
    channel.setTargetPosition(target, MotorTargets::kAtTargetTolerance);
  }
  if (auto refused = commandFailure(session, "the target")) {
    return *refused + kNotEnabled;
  }
  // The motor is enabled only once the hub holds the target sent.
  if (mode == MotorTargets::Mode::Velocity) {
    const auto velocity =
        readBack([&channel] { return channel.getTargetVelocity(); }, "the target", failure);
    if (!velocity) return failure + kNotEnabled;
    // The cast takes the low 16 bits as a signed number, so a read-back of 65036 compares as -500
    // and matches a target of -500.
    const auto kept = static_cast<std::int16_t>(*velocity);
    if (kept != target)
      return "the hub kept the target velocity " + std::to_string(kept) + kNotEnabled;
  } else {
    const auto position =
        readBack([&channel] { return channel.getTargetPosition(); }, "the target", failure);
    if (!position) return failure + kNotEnabled;
    const auto kept = static_cast<std::int32_t>(position->first);
    if (kept != target)
      return "the hub kept the target position " + std::to_string(kept) + kNotEnabled;
    // The tolerance decides when the hub calls the move finished, so a position held with another
    // tolerance does not count as the target asked.
    if (position->second != MotorTargets::kAtTargetTolerance) {
      return "the hub kept the tolerance " + std::to_string(position->second) + kNotEnabled;
    }
  }
  // A failure from here on does not say that the motor was not enabled: an enable that went
  // unanswered may still have reached the hub.
  channel.enable();
  return commandFailure(session, "the enable");
}

}  // namespace

// There are no states until reset() is called, so until then commands do nothing and texts are
// empty. The ends of jobs use `this`, so the object must outlive those it has submitted.
MotorTargets::MotorTargets(Submit submit, GuiPost toGui, Changed changed)
    : submit_(std::move(submit)), toGui_(std::move(toGui)), changed_(std::move(changed)) {}

// A module number may mean another hub after a CONNECT, which is why ends from before it must not
// land here. The request counter runs on, so numbers are not reused by a reset.
void MotorTargets::reset(int modules) {
  ++generation_;
  states_.assign(static_cast<std::size_t>(modules * kMotorsPerHub), State{});
}

// The motor is checked by itself because a bad one could still give a valid index: with four
// motors per hub, module 0 motor 5 would land on module 1 motor 1. The pointer holds only until
// the next reset().
MotorTargets::State* MotorTargets::stateOf(int module, int motor) {
  if (motor < 0 || motor >= kMotorsPerHub || module < 0) return nullptr;
  const auto index = static_cast<std::size_t>(module * kMotorsPerHub + motor);
  return index < states_.size() ? &states_[index] : nullptr;
}

// The cast lets both forms share one range check; stateOf() itself changes nothing.
const MotorTargets::State* MotorTargets::state(int module, int motor) const {
  return const_cast<MotorTargets*>(this)->stateOf(module, motor);
}

void MotorTargets::chooseMode(int module, int motor, Mode mode) {
  State* shown = stateOf(module, motor);
  if (shown == nullptr) return;
  *shown = State{};
  shown->mode = mode;
  // The fresh state left targetRequest at 0, and numbers start at 1, so the end of a target sent
  // earlier finds no match and is dropped.
  const unsigned request = shown->request = shown->modeRequest = ++requests_;
  shown->modeConfirmation = Confirmation::Pending;
  const unsigned generation = generation_;
  // The state is complete before the submit, so a runner that does the work at once finds the
  // request number its end has to match.
  submit_(reportingJob<ModeEnd>(
      toGui_,
      [module, motor, mode](HubSession& session) { return sendMode(session, module, motor, mode); },
      [this, generation, module, motor, request](const JobEnd<ModeEnd>& end) {
        // Looked up again instead of captured, because reset() may have replaced the states in the
        // meantime.
        State* shown = stateOf(module, motor);
        // A later choice or CONNECT owns the panel now.
        if (generation != generation_ || shown == nullptr || shown->modeRequest != request) return;
        // Without a result nobody knows whether the disable took effect, so switchedOff is left as
        // it was.
        if (!end.result) {
          shown->modeConfirmation = Confirmation::Failed;
          shown->modeFailure = end.dropped ? "not sent: " + end.failure : end.failure;
        } else {
          // A target asked since enables the motor after this disable.
          if (shown->request == request) shown->switchedOff = end.result->disabled;
          shown->modeConfirmation =
              end.result->failure ? Confirmation::Failed : Confirmation::Confirmed;
          shown->modeFailure = end.result->failure.value_or("");
        }
        changed_(module, motor, true);
      }));
  changed_(module, motor, false);
}

// The target comes in as 64 bits so that the range check sees the number as typed, before any
// narrowing. 40000 is refused in velocity mode, where 32767 is the highest, but accepted in
// position mode.
bool MotorTargets::setTarget(int module, int motor, std::int64_t target) {
  State* shown = stateOf(module, motor);
  if (shown == nullptr || shown->mode == Mode::ConstantPower) return false;
  const bool velocity = shown->mode == Mode::Velocity;
  const std::int64_t low = velocity ? std::numeric_limits<std::int16_t>::min()
                                    : std::numeric_limits<std::int32_t>::min();
  const std::int64_t high = velocity ? std::numeric_limits<std::int16_t>::max()
                                     : std::numeric_limits<std::int32_t>::max();
  if (target < low || target > high) return false;
  const Mode mode = shown->mode;
  const auto value = static_cast<std::int32_t>(target);
  shown->target = value;
  // modeRequest keeps its number, so the end of a mode still in flight is shown as well; only its
  // "switched off" no longer applies.
  const unsigned request = shown->request = shown->targetRequest = ++requests_;
  shown->targetConfirmation = Confirmation::Pending;
  shown->targetFailure.clear();
  // What was read so far belongs to the previous target.
  shown->progress.reset();
  shown->switchedOff = false;
  const unsigned generation = generation_;
  submit_(reportingJob<std::optional<std::string>>(
      toGui_,
      [module, motor, mode, value](HubSession& session) {
        return sendTarget(session, module, motor, mode, value);
      },
      [this, generation, module, motor, request](const JobEnd<std::optional<std::string>>& end) {
        State* shown = stateOf(module, motor);
        // A later target, mode or CONNECT owns the panel now.
        if (generation != generation_ || shown == nullptr || shown->targetRequest != request)
          return;
        // An end has three forms: no result means the job did not finish, an empty result means
        // the target was confirmed and the motor enabled, and a text says what the hub refused.
        const std::optional<std::string> failure =
            !end.result ? std::optional(end.dropped ? "not sent: " + end.failure : end.failure)
                        : *end.result;
        shown->targetConfirmation = failure ? Confirmation::Failed : Confirmation::Confirmed;
        shown->targetFailure = failure.value_or("");
        changed_(module, motor, true);
      }));
  changed_(module, motor, false);
  return true;
}

// Take this before the tick's read and hand it to progressRead() with the values. An unknown motor
// gives constant power and request 0, for which there is no progress to read.
MotorTargets::Asked MotorTargets::asked(int module, int motor) const {
  const State* shown = state(module, motor);
  return shown != nullptr ? Asked{shown->mode, shown->request} : Asked{};
}

void MotorTargets::progressRead(int module, int motor, Asked asked, Progress progress) {
  State* shown = stateOf(module, motor);
  // If the read was asked at request 7 and the user has since set a target as request 8, the
  // values describe the old move and are dropped.
  if (shown == nullptr || shown->mode == Mode::ConstantPower || shown->request != asked.request)
    return;
  shown->progress = std::move(progress);
  changed_(module, motor, false);
}

// The target stays, so the panel can show "Target 1200 confirmed, motor off" until the motor is
// driven again or the read-back finds another mode.
void MotorTargets::switchedOff(int module, int motor) {
  State* shown = stateOf(module, motor);
  if (shown == nullptr) return;
  shown->switchedOff = true;
  shown->progress.reset();
  // What switched the motor off may have changed its mode too (the self-test runs motors at
  // constant power): the panel shows the mode the hub holds.
  const unsigned request = shown->request = shown->modeRequest = ++requests_;
  shown->modeConfirmation = Confirmation::Pending;
  const unsigned generation = generation_;
  submit_(reportingJob<std::uint8_t>(
      toGui_,
      [module, motor](HubSession& session) -> std::uint8_t {
        Module* hub = session.module(module);
        if (hub == nullptr) throw std::runtime_error("the hub is no longer listed");
        return hub->motors()[static_cast<std::size_t>(motor)].getMode().first;
      },
      [this, generation, module, motor, request](const JobEnd<std::uint8_t>& end) {
        State* shown = stateOf(module, motor);
        if (generation != generation_ || shown == nullptr || shown->modeRequest != request) return;
        // Mode ends at Position (2), so a higher number from the hub, such as 3, cannot be cast to
        // it and is reported by name while the state keeps the mode last asked.
        if (!end.result || *end.result > static_cast<std::uint8_t>(Mode::Position)) {
          shown->modeConfirmation = Confirmation::Failed;
          shown->modeFailure = end.result ? "the hub is in " + modeNumber(*end.result)
                                          : "the mode was not read back: " + end.failure;
        } else {
          const auto held = static_cast<Mode>(*end.result);
          // A target is in the unit of its mode: 1200 counts per second would be wrong as a
          // position, so it goes when the hub turns out to hold another mode.
          if (held != shown->mode) {
            shown->target.reset();
            shown->targetConfirmation = Confirmation::Confirmed;
          }
          shown->mode = held;
          shown->modeConfirmation = Confirmation::Confirmed;
        }
        changed_(module, motor, true);
      }));
  changed_(module, motor, false);
}

// The request number is not raised, so a progress read already under way still counts.
void MotorTargets::driven(int module, int motor) {
  State* shown = stateOf(module, motor);
  if (shown == nullptr || !shown->switchedOff) return;
  shown->switchedOff = false;
  changed_(module, motor, false);
}

// In constant power nothing is asked of the hub and the result is an empty Progress.
std::optional<MotorTargets::Progress> MotorTargets::readProgress(Motor& motor, Mode mode) {
  Progress progress;
  try {
    if (mode == Mode::Velocity) progress.velocity = motor.getVelocity();
    if (mode == Mode::Position) progress.atTarget = motor.isAtTarget() != 0;
  } catch (const LinkError& error) {
    // Any other link error is shown as the reason the value is missing.
    if (error.reason() == LinkError::Reason::Cancelled) return std::nullopt;
    progress.failure = error.what();
  }
  return progress;
}

// The switch has no default, so a compiler can warn when a Mode is added without a name; the
// return after it serves constant power.
const char* MotorTargets::modeName(Mode mode) {
  switch (mode) {
    case Mode::Velocity:
      return "Velocity";
    case Mode::Position:
      return "Position";
    case Mode::ConstantPower:
      break;
  }
  return "Constant power";
}

const char* MotorTargets::targetCaption(Mode mode) {
  switch (mode) {
    case Mode::Velocity:
      return "Velocity (counts/s)";
    case Mode::Position:
      return "Position (counts)";
    case Mode::ConstantPower:
      break;
  }
  return "";
}

// A pending mode hides everything else, while a failed one takes the first line with the target
// below it, as in "Mode NOT SET: the hub kept velocity" followed by "Target 1200: asking the
// hub…".
std::string MotorTargets::text(int module, int motor) const {
  const State* shown = state(module, motor);
  if (shown == nullptr) return "";
  std::string mode;
  switch (shown->modeConfirmation) {
    case Confirmation::Pending:
      return "Mode: asking the hub…";
    case Confirmation::Failed:
      mode = "Mode NOT SET: " + shown->modeFailure;
      break;
    case Confirmation::Confirmed:
      if (shown->mode == Mode::ConstantPower) return "";
      break;
  }
  // After a mode change there is no target yet, so a confirmed disable reads "Motor off".
  if (!shown->target) return !mode.empty() ? mode : shown->switchedOff ? "Motor off" : "";
  if (!mode.empty()) mode += "\n";
  const std::string target = mode + "Target " + std::to_string(*shown->target);
  switch (shown->targetConfirmation) {
    case Confirmation::Pending:
      return target + ": asking the hub…";
    case Confirmation::Failed:
      return target + " NOT SET: " + shown->targetFailure;
    case Confirmation::Confirmed:
      break;
  }
  // The unit is the target entry's caption.
  return target + " confirmed" + (shown->switchedOff ? ", motor off" : "");
}

std::string MotorTargets::progressText(int module, int motor) const {
  const State* shown = state(module, motor);
  if (shown == nullptr || !shown->progress) return "";
  const Progress& progress = *shown->progress;
  if (!progress.failure.empty()) return "not read: " + progress.failure;
  // Tests whether a value was read, not the value itself, so a motor standing still shows
  // "Velocity: 0 counts/s".
  if (progress.velocity) return "Velocity: " + std::to_string(*progress.velocity) + " counts/s";
  if (progress.atTarget) return *progress.atTarget ? "at target" : "moving";
  return "";
}

}  // namespace nuv::console
