// The self-test's check of a hub's settings against a profile, on a simulated hub: a hub
// that holds the profile passes, each value it does not hold is a failed measurement held
// against the profile's value, and without a profile there is no such check.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "device/HubSettings.h"
#include "selftest/SelfTest.h"
#include "sim/SimulatedChain.h"

namespace nuv::selftest {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

constexpr std::uint8_t kHub = 2;

// The constructor leaves the link open to one simulated hub, so each test starts with a new hub
// that no earlier test has configured.
struct SettingsBench : testing::Test {
  SettingsBench() : chain(hubs()) {
    comm.setDiagnostics([](const std::string&) {});
    comm.setFixedPort(chain.ptyPath());
    comm.openActivePort();
  }
  static std::vector<sim::HubConfig> hubs() {
    sim::HubConfig hub;
    hub.address = kHub;
    return {hub};
  }
  // The profile's name becomes part of the check's name, hence "settings match bench.json" in the
  // tests.
  static SelfTestOptions withProfile(SettingWires values) {
    SelfTestOptions options;
    options.settings = SelfTestOptions::SettingsProfile{"bench.json", std::move(values)};
    return options;
  }
  // Throws for a missing check, which fails the test at once. The reference points into the
  // report, so the report must outlive it.
  static const SelfTestCheck& checkNamed(const SelfTestReport& report, const std::string& name) {
    const auto found = std::find_if(report.checks.begin(), report.checks.end(),
                                    [&](const SelfTestCheck& check) { return check.name == name; });
    if (found == report.checks.end()) throw std::logic_error("no check " + name);
    return *found;
  }

  // Declared before the link so that it is destroyed after it: the pty that the link has open
  // belongs to the chain.
  sim::SimulatedChain chain;
  NUVcomm comm;
};

TEST_F(SettingsBench, AHubHoldingTheProfilePassesRightAfterTheModuleStatus) {
  // Coefficients are given in units of 1/65536, so this one is 2.0; likewise the -32768 in the
  // next test is -0.5.
  const SettingWires profile{{"servo3.frame_period", 12000}, {"motor1.velocity_p", 2 * 65536}};
  ASSERT_TRUE(allTaken(applySettings(comm, kHub, profile)));

  const auto options = withProfile(profile);
  const auto report = runSelfTest(comm, kHub, options);

  const auto plan = selfTestPlan(options);
  // Guards the iterator arithmetic below, which needs at least three entries.
  ASSERT_GE(plan.size(), 3u);
  EXPECT_THAT(std::vector(plan.begin(), plan.begin() + 3),
              ElementsAre("firmware version", "module status", "settings match bench.json"));
  const auto& check = checkNamed(report, "settings match bench.json");
  EXPECT_EQ(check.verdict, Verdict::Pass) << check.detail;
  EXPECT_EQ(check.measured, "2 as in the profile");
}

TEST_F(SettingsBench, EachValueTheHubDoesNotHoldIsAFailedMeasurement) {
  // Only led.red is written to the hub. The two other profile values meet a hub that still holds
  // 0, which gives "2 of 3 differ".
  ASSERT_TRUE(allTaken(applySettings(comm, kHub, {{"led.red", 30}})));
  const auto report = runSelfTest(
      comm, kHub,
      withProfile({{"led.red", 30}, {"motor2.current_alert", 900}, {"motor0.position_d", -32768}}));

  const auto& check = checkNamed(report, "settings match bench.json");
  EXPECT_EQ(check.verdict, Verdict::Fail);
  EXPECT_EQ(check.measured, "2 of 3 differ");
  EXPECT_THAT(check.detail, HasSubstr("motor2.current_alert 0, profile 900"));
  EXPECT_THAT(check.detail, HasSubstr("motor0.position_d 0, profile -0.5"));
  ASSERT_EQ(check.measurements.size(), 2u);
  // motor0 comes before motor2 here, although the profile above lists them the other way round.
  const Measurement& coefficient = check.measurements[0];
  EXPECT_EQ(coefficient.quantity, "motor0.position_d");
  EXPECT_EQ(coefficient.value, 0);
  // The profile's value is both ends of the range, so no other value lies within it: -32768 /
  // 65536 gives -0.5 to -0.5.
  EXPECT_EQ(coefficient.range.min, -0.5);
  EXPECT_EQ(coefficient.range.max, -0.5);
  EXPECT_EQ(check.measurements[1].quantity, "motor2.current_alert");
  EXPECT_EQ(check.measurements[1].unit, "mA");
  EXPECT_FALSE(check.measurements[1].range.contains(0));
  // The other checks are not touched by it.
  EXPECT_EQ(checkNamed(report, "module status").verdict, Verdict::Pass);
}

TEST_F(SettingsBench, WithoutAProfileThereIsNoSettingsCheck) {
  for (const auto& name : selfTestPlan(SelfTestOptions{})) {
    EXPECT_THAT(name, testing::Not(HasSubstr("settings")));
  }
}

}  // namespace
}  // namespace nuv::selftest
