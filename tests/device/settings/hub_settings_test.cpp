// Reading and writing every setting of the table against simulated hubs: the power-up
// values, a profile carried from one hub to another, and what apply reports of a hub that
// refuses, keeps its old value or does not answer.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "device/HubSettings.h"
#include "device/SettingsProfile.h"
#include "protocol/NUVmessages.h"
#include "sim/SimulatedHub.h"
#include "tests/device/settings/SettingsBench.h"

namespace nuv {
namespace {

using Status = SettingOutcome::Status;
using test::SettingsBench;
using testing::ElementsAre;

// GoogleTest builds a new fixture for each test, so every test starts with its own simulated chain
// and sees no settings written by another.
class HubSettings : public SettingsBench {
 protected:
  // The outcome of each key, by key.
  static std::map<std::string, Status> statuses(const std::vector<SettingOutcome>& outcomes) {
    // Keying by name makes the comparison independent of the order in which the outcomes come
    // back.
    std::map<std::string, Status> byKey;
    for (const auto& outcome : outcomes) byKey[outcome.key->key] = outcome.status;
    return byKey;
  }
};

TEST_F(HubSettings, AFreshHubHoldsEveryPowerUpValue) {
  const auto readings = readSettings(comm, kFirst);

  // The loop checks only the readings it is given, so a setting missing from the result would show
  // up here alone.
  ASSERT_EQ(readings.size(), settingKeys().size());
  for (const auto& reading : readings) {
    ASSERT_TRUE(reading.wire) << reading.key->key << ": " << reading.problem;
    EXPECT_FALSE(reading.differsFromPowerUp()) << reading.key->key;
  }
  // Nothing differs from power-up, so there is nothing to save from an untouched hub.
  EXPECT_TRUE(chosenValues(readings).empty());
}

TEST_F(HubSettings, AProfileSavedFromOneHubAndAppliedToAnotherLeavesNoDifference) {
  // Coefficients are written in their own unit but held as wire values with 16 fraction bits:
  // -1.25 becomes -1.25 * 65536 = -81920, the number checked in the hub state below.
  const SettingWires chosen = parseProfile(R"({"format": "nuv-hub-settings", "version": 1,
    "settings": {"motor1.mode": 2, "motor1.position_p": -1.25, "motor1.position_d": 0.5,
                 "motor3.current_alert": 2500, "servo4.frame_period": 15000,
                 "dio6.output": 1, "i2c2.speed_code": 1, "led.blue": 40,
                 "led.step0": 4278190090, "phone_charging": 1}})");
  ASSERT_TRUE(allTaken(applySettings(comm, kFirst, chosen)));

  const auto first = readSettings(comm, kFirst);
  const SettingWires saved = parseProfile(profileText(chosenValues(first)));
  // Equality holds only if chosenValues picks out just the ten settings changed above and the trip
  // through profile text loses nothing.
  EXPECT_EQ(saved, chosen);
  const auto outcomes = applySettings(comm, kSecond, saved);
  EXPECT_TRUE(allTaken(outcomes));
  EXPECT_EQ(outcomes.size(), chosen.size());

  EXPECT_TRUE(compareSettings(saved, readSettings(comm, kSecond)).empty());
  // The comparison above covers the ten saved keys. This one takes every value known from the
  // first hub, so an unrelated setting disturbed on the second hub would show too.
  EXPECT_TRUE(compareSettings(knownValues(first), readSettings(comm, kSecond)).empty());
  // Looking into the simulated state bypasses readSettings, which could otherwise hide a write
  // error behind a matching read error.
  chain.withHub(kSecond, [](sim::SimulatedHub& hub) {
    EXPECT_EQ(hub.state().motors[1].mode, sim::MotorChannel::kPositionTarget);
    EXPECT_EQ(hub.state().motors[1].pid(sim::MotorChannel::kPositionTarget).p, -81920);
    EXPECT_EQ(hub.state().servos[4].framePeriodUs, 15000);
    EXPECT_TRUE(hub.state().pins[6].isOutput);
    EXPECT_TRUE(hub.state().module.phoneCharging);
  });
}

TEST_F(HubSettings, AValueLeftOutOfARowIsSentAsTheHubHoldsIt) {
  // Gives the neighbours of the values written next something other than zero, so that overwriting
  // them with zero would be noticed.
  ASSERT_TRUE(
      allTaken(applySettings(comm, kFirst, {{"led.green", 7}, {"motor2.velocity_i", 65536}})));
  chain.clearWireLog();

  ASSERT_TRUE(
      allTaken(applySettings(comm, kFirst, {{"led.red", 9}, {"motor2.velocity_p", 3 * 65536}})));

  // Each row is read, written and read back. The first Get supplies the values the caller did not
  // name, because the Set carries the whole row. The motor row goes first although led.red is
  // listed first in the call.
  EXPECT_THAT(received(), ElementsAre("GetMotorPIDCoefficients", "SetMotorPIDCoefficients",
                                      "GetMotorPIDCoefficients", "GetModuleLEDColor",
                                      "SetModuleLEDColor", "GetModuleLEDColor"));
  const SettingWires held = knownValues(readSettings(comm, kFirst));
  EXPECT_EQ(held.at("led.green"), 7);
  EXPECT_EQ(held.at("led.red"), 9);
  EXPECT_EQ(held.at("motor2.velocity_i"), 65536);
  EXPECT_EQ(held.at("motor2.velocity_p"), 3 * 65536);
}

TEST_F(HubSettings, ApplyTellsTakenRefusedNotTakenAndUnknownApart) {
  const SettingWires wanted{
      {"motor0.current_alert", 1200}, {"servo1.frame_period", 10000}, {"dio2.output", 1}};
  // Only the servo command is refused, so the other two settings must still be taken: one refusal
  // does not end the run.
  chain.setRefused(kFirst, SetServoConfiguration::kType, true);
  auto outcomes = applySettings(comm, kFirst, wanted);
  EXPECT_EQ(statuses(outcomes),
            (std::map<std::string, Status>{{"motor0.current_alert", Status::kTaken},
                                           {"servo1.frame_period", Status::kRefused},
                                           {"dio2.output", Status::kTaken}}));
  EXPECT_FALSE(allTaken(outcomes));

  // Acknowledged, yet kept: only the read-back shows it.
  chain.setKeepsSettings(kSecond, true);
  // The second hub has not been written to in this test, so what it keeps are its power-up values,
  // and the read-back is compared with those.
  outcomes = applySettings(comm, kSecond, wanted);
  for (const auto& outcome : outcomes) {
    EXPECT_EQ(outcome.status, Status::kNotTaken) << outcome.key->key;
    ASSERT_TRUE(outcome.readBack);
    EXPECT_EQ(*outcome.readBack, powerUpWire(*outcome.key->value));
    EXPECT_THAT(outcome.problem, testing::HasSubstr("acknowledged, but the hub reads back"));
  }
  const auto differences = compareSettings(wanted, readSettings(comm, kSecond));
  // All three wanted values differ from power-up, so each one counts as a difference.
  EXPECT_EQ(differences.size(), wanted.size());
}

TEST_F(HubSettings, ASilentHubIsGivenUpAfterItsFirstSilence) {
  chain.setSilent(kFirst, true);
  chain.clearWireLog();

  const auto outcomes =
      applySettings(comm, kFirst, {{"motor0.current_alert", 1200}, {"dio2.output", 1}});
  // Both settings end as unknown although only the first was transmitted; the second is given up
  // without being sent.
  for (const auto& outcome : outcomes) {
    EXPECT_EQ(outcome.status, Status::kUnknown) << outcome.key->key;
    EXPECT_FALSE(outcome.readBack);
    EXPECT_THAT(outcome.problem, testing::HasSubstr("no answer"));
  }
  const auto readings = readSettings(comm, kFirst);
  EXPECT_EQ(unknownKeys(readings).size(), settingKeys().size());
  // One Set and one Get went out (each with its retransmissions), nothing more.
  auto names = received();
  // std::unique drops only adjacent repeats, so the retransmissions of a command shrink to one
  // name, while a return to an earlier command would still be seen.
  names.erase(std::unique(names.begin(), names.end()), names.end());
  EXPECT_THAT(names, ElementsAre("SetMotorChannelCurrentAlertLevel", "GetMotorChannelMode"));
}

}  // namespace
}  // namespace nuv
