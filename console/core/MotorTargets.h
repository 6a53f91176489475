#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "console/core/HubJob.h"

namespace nuv {
class Motor;
}

namespace nuv::console {

// The mode of each motor panel (constant power, velocity, position) and the target of
// that mode, without widgets: what the user asked, what the hub confirmed by read-back,
// and what the hub reports of the move. Commands run on the hub thread; their ends come
// back on the GUI thread, which then hears `changed(module, motor)`.
//
// Choosing a mode first disables the motor and sets its power to 0: a motor never changes
// what it does while it runs, and a position move starts without power until given some. A mode or
// target counts as set only when the hub acknowledged every command and read it back as sent;
// otherwise the state says what the hub refused or did not answer.
class MotorTargets {
 public:
  using Submit = std::function<void(HubRunner::Work)>;
  // `commandEnded`: a mode's or a target's command has ended (confirmed or not).
  using Changed = std::function<void(int module, int motor, bool commandEnded)>;

  enum class Mode : std::uint8_t { ConstantPower = 0, Velocity = 1, Position = 2 };
  // Within how many encoder counts of its target a position move counts as there.
  static constexpr std::uint16_t kAtTargetTolerance = 10;

  enum class Confirmation { Confirmed, Pending, Failed };

  // What the hub last reported of a move, read at a tick.
  struct Progress {
    std::optional<std::int16_t> velocity;  // counts per second (velocity mode)
    std::optional<bool> atTarget;          // position mode
    std::string failure;                   // why a value is missing
  };

  struct State {
    Mode mode = Mode::ConstantPower;  // asked
    Confirmation modeConfirmation = Confirmation::Confirmed;
    std::string modeFailure;
    // The motor is confirmed disabled by the mode change or a stop, so it runs no target.
    bool switchedOff = false;
    std::optional<std::int32_t> target;  // asked, in the mode's unit
    Confirmation targetConfirmation = Confirmation::Confirmed;
    std::string targetFailure;
    std::optional<Progress> progress;
    // The last request of any kind, of a mode (chosen or read back) and of a target.
    unsigned request = 0, modeRequest = 0, targetRequest = 0;
  };

  // What the user last asked of a motor: its mode, and which request it was (each mode
  // chosen and target set is a new one).
  struct Asked {
    Mode mode = Mode::ConstantPower;
    unsigned request = 0;
  };

  MotorTargets(Submit submit, GuiPost toGui, Changed changed);

  // CONNECT found `modules` hubs, whose motors it left in constant power.
  void reset(int modules);

  // The user chose `mode`: disable, power 0, the mode, its read-back.
  void chooseMode(int module, int motor, Mode mode);
  // The user set the target of the motor's mode: the velocity (counts per second) or the
  // position (encoder counts, within kAtTargetTolerance), then enable, then the read-back.
  // Out of the field's range, nothing is sent and false is returned.
  bool setTarget(int module, int motor, std::int64_t target);

  [[nodiscard]] Asked asked(int module, int motor) const;
  // A tick read the motor's progress (on the GUI thread), asked of the hub as `asked` was
  // the last request; a read for an earlier request tells nothing of the one now and is
  // dropped.
  void progressRead(int module, int motor, Asked asked, Progress progress);
  // The hub confirmed the motor disabled behind the panel's back (a stop of its hub, a
  // self-test): the mode is read back, as the self-test leaves it in constant power.
  void switchedOff(int module, int motor);
  // The panel's power and enable went to the motor (the speed limit of a position move).
  void driven(int module, int motor);

  [[nodiscard]] const State* state(int module, int motor) const;
  // What the panel shows of the commands beside its mode choice: what became of the mode
  // and of the target ("Mode NOT SET: " and why, "Target 1200 confirmed", "Target 1200:
  // asking the hub…", "Motor off"); empty in constant power.
  [[nodiscard]] std::string text(int module, int motor) const;
  // What the hub last reported of the move: "Velocity: 998 counts/s", "at target", "moving",
  // "not read: " and why; empty when nothing was read since the target was set.
  [[nodiscard]] std::string progressText(int module, int motor) const;

  // Reads the progress of `motor` in `mode` (on the hub thread, for the tick's refresh);
  // nothing when the read was cut short (by E-STOP or a command), which tells nothing.
  static std::optional<Progress> readProgress(Motor& motor, Mode mode);
  [[nodiscard]] static const char* modeName(Mode mode);
  // The caption of the target entry in `mode` ("Velocity (counts/s)"); empty in constant
  // power, which has none.
  [[nodiscard]] static const char* targetCaption(Mode mode);

 private:
  State* stateOf(int module, int motor);

  Submit submit_;
  GuiPost toGui_;
  Changed changed_;
  // Motor k of hub m at m * 4 + k.
  std::vector<State> states_;
  // Raised by reset(): the ends of commands sent before it are dropped.
  unsigned generation_ = 0;
  unsigned requests_ = 0;
};

}  // namespace nuv::console
