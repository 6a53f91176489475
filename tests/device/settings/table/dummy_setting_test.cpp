// A setting added to the table by its row alone (DummySettingRow.def, compiled in for this
// program): its keys exist for every channel, a profile is checked against its range, a
// hub's value is read, written and read back through its commands, and the simulated hub
// powers up with its power-up value.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "device/HubSettings.h"
#include "device/SettingsProfile.h"
#include "sim/SimulatedHub.h"
#include "tests/device/settings/SettingsBench.h"

namespace nuv {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

class DummySettingRow : public test::SettingsBench {};

TEST_F(DummySettingRow, HasAKeyPerChannel) {
  for (unsigned channel = 0; channel < 6; ++channel) {
    const std::string key = "dummy_pwm" + std::to_string(channel) + ".frame_period";
    const SettingKey* found = findSettingKey(key);
    ASSERT_NE(found, nullptr) << key;
    EXPECT_EQ(found->value->unit, "µs");
    EXPECT_EQ(found->channel, channel);
  }
  EXPECT_EQ(findSettingKey("dummy_pwm6.frame_period"), nullptr);
}

TEST_F(DummySettingRow, IsCheckedInProfiles) {
  const auto values = parseProfile(
      R"({"format": "nuv-hub-settings", "version": 1, "settings": {"dummy_pwm3.frame_period": 100}})");
  EXPECT_EQ(values.at("dummy_pwm3.frame_period"), 100);
  try {
    parseProfile(
        "{\"format\": \"nuv-hub-settings\", \"version\": 1,\n"
        "\"settings\": {\"dummy_pwm3.frame_period\": 99}}");
    FAIL() << "accepted";
  } catch (const ProfileError& error) {
    EXPECT_THAT(error.what(), HasSubstr(":2: dummy_pwm3.frame_period: 99 is out of range"));
  }
}

TEST_F(DummySettingRow, IsReadWrittenAndReadBackOnTheHub) {
  const auto readings = readSettings(comm, kFirst);
  EXPECT_EQ(knownValues(readings).at("dummy_pwm2.frame_period"), 20000);
  chain.clearWireLog();

  const auto outcomes = applySettings(comm, kFirst, {{"dummy_pwm2.frame_period", 15000}});

  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_EQ(outcomes[0].status, SettingOutcome::Status::kTaken);
  EXPECT_THAT(received(), ElementsAre("SetPWMConfiguration", "GetPWMConfiguration"));
  chain.withHub(kFirst, [](sim::SimulatedHub& hub) {
    EXPECT_EQ(hub.state().servos[2].framePeriodUs, 15000);
  });
}

}  // namespace
}  // namespace nuv
