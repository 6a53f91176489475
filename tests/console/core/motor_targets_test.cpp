// A motor panel's mode and target without widgets: what goes to the hub, and what the panel
// may show as set: only what the hub acknowledged and read back as sent.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "console/core/MotorTargets.h"
#include "protocol/NUVmessages.h"
#include "tests/console/core/ControllerFixture.h"

namespace nuv::console {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using namespace test;
using Mode = MotorTargets::Mode;
using Confirmation = MotorTargets::Confirmation;

// Motor channels that keep what they are sent and read it back (each value by channel);
// `keepsMode`, `keepsTargets` false: the hub acknowledges a mode or a target and keeps
// what it had.
struct HubMotors {
  // A channel never written reads as 0 through operator[], so an untouched motor is in constant
  // power with target 0.
  std::map<int, int> mode, velocity, position, tolerance;
  bool keepsMode = true;
  bool keepsTargets = true;
  bool atTarget = false;

  // The function returned keeps a pointer to this object, so it follows later changes to the flags
  // and values. Setters are stored before an answer is filled in, and a value the flags hold back
  // leaves the earlier one to be read.
  nuv::test::FakeHub::Fill fill() {
    return [this](NUVPacket& answer, const NUVPacket& command) {
      if (const auto* set = dynamic_cast<const SetMotorChannelMode*>(&command); set && keepsMode)
        mode[static_cast<int>(set->payload.motorChannel.toInt())] =
            static_cast<int>(set->payload.motorMode.toInt());
      if (const auto* set = dynamic_cast<const SetMotorTargetVelocity*>(&command);
          set && keepsTargets)
        velocity[static_cast<int>(set->payload.motorChannel.toInt())] =
            static_cast<int>(set->payload.velocity.toInt());
      if (const auto* set = dynamic_cast<const SetMotorTargetPosition*>(&command)) {
        const int channel = static_cast<int>(set->payload.motorChannel.toInt());
        position[channel] = static_cast<int>(set->payload.position.toInt());
        tolerance[channel] = static_cast<int>(set->payload.atTargetTolerance.toInt());
      }
      const auto* get = dynamic_cast<const GetMotorChannelMode*>(&command);
      // Only the mode read uses the channel asked for; the target reads below answer for channel
      // 1, the one motor these tests drive.
      const int channel = get != nullptr ? static_cast<int>(get->payload.motorChannel.toInt()) : 0;
      if (auto* read = dynamic_cast<GetMotorChannelMode_RSP*>(&answer)) {
        read->payload.motorChannelMode = mode[channel];
      }
      if (auto* read = dynamic_cast<GetMotorTargetVelocity_RSP*>(&answer)) {
        read->payload.velocity = velocity[1];
      }
      if (auto* read = dynamic_cast<GetMotorTargetPosition_RSP*>(&answer)) {
        read->payload.targetPosition = position[1];
        read->payload.atTargetTolerance = tolerance[1];
      }
      if (auto* read = dynamic_cast<GetMotorAtTarget_RSP*>(&answer)) {
        read->payload.atTarget = atTarget ? 1 : 0;
      }
    };
  }
};

class MotorTargetsTest : public ControllerTest {
 protected:
  MotorTargetsTest() {
    // Installed before connect(), so any motor command sent while connecting already meets the
    // stored values.
    hub.fill = motors.fill();
    connect();
    targets.reset(2);
  }

  // Motor 1 of module 0 (address 2), in words: "SetMotorChannelEnable 0".
  [[nodiscard]] std::vector<std::string> sentToMotor() const {
    std::vector<std::string> words;
    for (const auto& sent : hub.sent()) {
      // Leaves out other traffic, such as keep-alives, so that a test can compare the exact order
      // of motor messages.
      if (sent.destination != 2 || sent.name.find("Motor") == std::string::npos) continue;
      std::string word = sent.name;
      // The last payload byte is the enable flag, the one value needed to tell a disable from an
      // enable.
      if (sent.name == "SetMotorChannelEnable") word += " " + std::to_string(sent.payload.back());
      words.push_back(word);
    }
    return words;
  }
  [[nodiscard]] const MotorTargets::State& shown() const { return *targets.state(0, 1); }

  HubMotors motors;
  std::vector<bool> changes;  // commandEnded of each change heard
  // Work goes out through the runner and results come back as actions posted to the gui, so a test
  // sees an outcome only after settle(). Declared after `changes`, which its last callback writes
  // to, so it is destroyed before it.
  MotorTargets targets{[this](HubRunner::Work work) { runner.command(std::move(work)); },
                       [this](std::function<void()> action) { gui.post(std::move(action)); },
                       [this](int module, int motor, bool commandEnded) {
                         // Checked on every change heard: a report for another motor fails
                         // whichever test is running.
                         EXPECT_EQ(module, 0);
                         EXPECT_EQ(motor, 1);
                         changes.push_back(commandEnded);
                       }};
};

TEST_F(MotorTargetsTest, VelocityModeDisablesSetsTheModeThenTheTargetEnablesAndReadsBack) {
  targets.chooseMode(0, 1, Mode::Velocity);
  // Looked at before settle(): asking alone must show as pending, not as set.
  EXPECT_EQ(shown().modeConfirmation, Confirmation::Pending);
  EXPECT_EQ(targets.text(0, 1), "Mode: asking the hub…");
  settle();
  // The motor is disabled before its mode changes, and the read comes last because an
  // acknowledgement alone does not confirm the mode.
  EXPECT_THAT(sentToMotor(), ElementsAre("SetMotorChannelEnable 0", "SetMotorConstantPower",
                                         "SetMotorChannelMode", "GetMotorChannelMode"));
  EXPECT_EQ(shown().modeConfirmation, Confirmation::Confirmed);
  EXPECT_TRUE(shown().switchedOff) << "the disable was acknowledged";
  EXPECT_EQ(targets.text(0, 1), "Motor off");

  hub.forget();
  ASSERT_TRUE(targets.setTarget(0, 1, -1200));
  settle();
  // The mode is read again before the target is sent, and the enable comes last, once the target
  // has been read back.
  EXPECT_THAT(sentToMotor(), ElementsAre("GetMotorChannelMode", "SetMotorTargetVelocity",
                                         "GetMotorTargetVelocity", "SetMotorChannelEnable 1"));
  EXPECT_EQ(shown().targetConfirmation, Confirmation::Confirmed);
  EXPECT_EQ(targets.text(0, 1), "Target -1200 confirmed");
  // Each command reports twice: false when it is asked, true when it has ended. Two commands give
  // the four entries.
  EXPECT_EQ(changes, (std::vector<bool>{false, true, false, true}));
}

TEST_F(MotorTargetsTest, ATargetSetBeforeTheModeIsConfirmedShowsTheMotorRunning) {
  targets.chooseMode(0, 1, Mode::Velocity);
  // There is no settle() in between, so the target has to be accepted while the mode is still
  // pending, and both commands run in the order asked.
  ASSERT_TRUE(targets.setTarget(0, 1, 1254));
  settle();
  EXPECT_EQ(targets.text(0, 1), "Target 1254 confirmed")
      << "the mode's disable came before the target's enable";
  EXPECT_FALSE(shown().switchedOff);
}

TEST_F(MotorTargetsTest, WhatTheHubDidNotTakeIsShownAsNotSetAndNothingIsEnabled) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    Mode mode;
    Confirmation modeConfirmation;
    const char* failure;  // in the text
  };
  // In the first case mode[1] stays 0 though Position was acknowledged, so the read gives constant
  // power. In the fourth, 500 is acknowledged but velocity[1] still reads 0. The last refuses the
  // message type that both enables and disables, so it already fails at the disable that opens the
  // mode change.
  const Case cases[] = {
      {"the hub acknowledges the mode and keeps constant power", [&] { motors.keepsMode = false; },
       Mode::Position, Confirmation::Failed, "Mode NOT SET: the hub kept constant power"},
      {"the hub refuses the mode", [&] { hub.nackTypes.insert(SetMotorChannelMode::kType); },
       Mode::Velocity, Confirmation::Failed, "NOT SET: the hub refused the mode"},
      {"the hub refuses the target", [&] { hub.nackTypes.insert(SetMotorTargetVelocity::kType); },
       Mode::Velocity, Confirmation::Confirmed, "Target 500 NOT SET: the hub refused the target"},
      {"the hub acknowledges the target and keeps its old one",
       [&] { motors.keepsTargets = false; }, Mode::Velocity, Confirmation::Confirmed,
       "NOT SET: the hub kept the target velocity 0"},
      {"the hub refuses the enable", [&] { hub.nackTypes.insert(SetMotorChannelEnable::kType); },
       Mode::Velocity, Confirmation::Failed, "NOT SET: the hub refused the disable"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    motors = HubMotors{};
    hub.fill = motors.fill();
    hub.nackTypes.clear();
    targets.reset(2);
    // Runs after the resets above, which would otherwise undo the fault it sets up.
    c.arrange();
    targets.chooseMode(0, 1, c.mode);
    settle();
    EXPECT_EQ(shown().modeConfirmation, c.modeConfirmation);
    // From here the record holds only what the target command sends, which must not include an
    // enable.
    hub.forget();
    targets.setTarget(0, 1, 500);
    settle();
    // The two must not both be confirmed: a refused target leaves the mode confirmed, while a
    // failed mode is enough by itself.
    EXPECT_NE(shown().modeConfirmation == Confirmation::Confirmed &&
                  shown().targetConfirmation == Confirmation::Confirmed,
              true);
    EXPECT_THAT(targets.text(0, 1), HasSubstr(c.failure));
    EXPECT_THAT(sentToMotor(), testing::Not(testing::Contains("SetMotorChannelEnable 1")))
        << "a motor is enabled only in the mode asked and with its target taken";
  }
}

TEST_F(MotorTargetsTest, ASilentHubAndAStopThatDropsTheCommandAreNotShownAsDone) {
  hub.silent = true;
  targets.chooseMode(0, 1, Mode::Velocity);
  settle();
  EXPECT_EQ(shown().modeConfirmation, Confirmation::Failed);
  EXPECT_THAT(targets.text(0, 1), HasSubstr("NOT SET: no answer to the disable"));
  // The disable got no answer, so the motor must not be shown as off either.
  EXPECT_FALSE(shown().switchedOff);

  hub.silent = false;
  targets.chooseMode(0, 1, Mode::Position);
  // Comes before settle(), while the mode command is still queued. Dropped work must still end as
  // failed, or the panel would stay pending.
  controller.emergencyStopClicked();  // drops the queued command
  settle();
  EXPECT_EQ(shown().modeConfirmation, Confirmation::Failed);
  EXPECT_THAT(targets.text(0, 1), HasSubstr("NOT SET: not sent"));
}

TEST_F(MotorTargetsTest, APositionMoveShowsAtTargetOnlyAsTheHubReportsItForTheTargetNow) {
  targets.chooseMode(0, 1, Mode::Position);
  settle();
  ASSERT_TRUE(targets.setTarget(0, 1, 4000));
  settle();
  EXPECT_EQ(targets.text(0, 1), "Target 4000 confirmed");
  EXPECT_EQ(motors.tolerance[1], MotorTargets::kAtTargetTolerance);
  Module& module = *session->module(0);
  // Marks the target that a progress read belongs to; progressRead() compares it with the latest
  // one asked.
  const auto asked = targets.asked(0, 1);

  auto read = MotorTargets::readProgress(module.motors()[1], Mode::Position);
  ASSERT_TRUE(read);
  targets.progressRead(0, 1, asked, *read);
  EXPECT_EQ(targets.progressText(0, 1), "moving");
  motors.atTarget = true;
  read = MotorTargets::readProgress(module.motors()[1], Mode::Position);
  targets.progressRead(0, 1, asked, *read);
  EXPECT_EQ(targets.progressText(0, 1), "at target");

  // A read made for the target before is dropped once a new target is asked.
  ASSERT_TRUE(targets.setTarget(0, 1, -300));
  targets.progressRead(0, 1, asked, *read);
  EXPECT_EQ(targets.progressText(0, 1), "");
  settle();
  hub.silent = true;
  read = MotorTargets::readProgress(module.motors()[1], Mode::Position);
  // Takes the mark afresh, so this reading counts for -300 and its failure is shown, not dropped.
  targets.progressRead(0, 1, targets.asked(0, 1), *read);
  EXPECT_THAT(targets.progressText(0, 1), HasSubstr("not read: "))
      << "a silent hub's move is not at target";

  // Switched off behind the panel's back: the mode is read back from the hub.
  hub.silent = false;
  targets.switchedOff(0, 1);
  EXPECT_EQ(targets.progressText(0, 1), "");
  settle();
  // The hub still reads back position mode, so the confirmed target stays and only the motor's
  // being off is added.
  EXPECT_EQ(targets.text(0, 1), "Target -300 confirmed, motor off");
  // A self-test left the motor in constant power: so does the panel, without its target.
  motors.mode[1] = 0;
  targets.switchedOff(0, 1);
  settle();
  EXPECT_EQ(targets.text(0, 1), "");
  EXPECT_EQ(shown().mode, Mode::ConstantPower);
  EXPECT_FALSE(shown().target);
  hub.silent = true;
  targets.switchedOff(0, 1);
  settle();
  EXPECT_THAT(targets.text(0, 1), HasSubstr("NOT SET: the mode was not read back: no answer"));
}

TEST_F(MotorTargetsTest, ATargetOutsideItsFieldOrWithoutAModeSendsNothing) {
  EXPECT_FALSE(targets.setTarget(0, 1, 100)) << "constant power has no target";
  targets.chooseMode(0, 1, Mode::Velocity);
  settle();
  hub.forget();
  // Velocity is a signed 16-bit field, from -32768 to 32767, so these two values lie one step
  // outside each end.
  EXPECT_FALSE(targets.setTarget(0, 1, 32768));
  EXPECT_FALSE(targets.setTarget(0, 1, -32769));
  targets.chooseMode(0, 1, Mode::Position);
  settle();
  hub.forget();
  // Position is a signed 32-bit field: 2147483648 is one too many, while -2147483648 is the lowest
  // value that fits. The LL keeps the shift from overflowing an int.
  EXPECT_FALSE(targets.setTarget(0, 1, 1LL << 31));
  EXPECT_TRUE(targets.setTarget(0, 1, -(1LL << 31)));
  // Also must not report a change, since the fixture's callback expects motor 1.
  EXPECT_FALSE(targets.setTarget(0, 4, 0)) << "no such motor";
  settle();
  // Counts messages to any address: the mode read, the target, its read-back and the enable, the
  // same four steps as for a velocity.
  EXPECT_EQ(hub.sent().size(), 4u) << "only the one target in range";
}

}  // namespace
}  // namespace nuv::console
