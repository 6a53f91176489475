// rododo's --settings against a simulated hub in boot-loader mode: the new image starts
// with the power-up settings, rododo writes the profile back and reads it; a hub that keeps
// its values is reported, and a malformed profile stops rododo before anything is flashed.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sim/SimulatedChain.h"
#include "sim/SimulatedHub.h"
#include "tests/e2e/ProgramRun.h"

namespace nuv::boot::test {
namespace {

using ::testing::HasSubstr;

// The one hub in the chain is addressed as 2, and the tests' "--hub", "2" arguments have to agree
// with this number.
constexpr std::uint8_t kHub = 2;

class RododoSettings : public ::testing::Test {
 protected:
  // Prepares the image file and puts the chain in boot-loader mode, so a test body begins with a
  // hub ready to be flashed. The process id in the folder name keeps test programs running side by
  // side apart; tests within one process reuse the name, which works because the destructor
  // removes the folder.
  RododoSettings()
      : folder_(std::filesystem::temp_directory_path() /
                ("rododo-settings-" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(folder_);
    std::vector<std::uint8_t> image(3000, 0x5A);
    const std::string marked = "NUVFW:Corvane Hub 2.1.0";
    std::copy(marked.begin(), marked.end(), image.begin() + 100);
    // Ends the version text at byte 123; the 0x5A filler is the letter Z and would otherwise run
    // on from "2.1.0".
    image[100 + marked.size()] = 0;
    std::ofstream(path("hub.bin"), std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()),
               static_cast<std::streamsize>(image.size()));
    chain.enterBootLoader();
  }
  ~RododoSettings() override { std::filesystem::remove_all(folder_); }

  std::string path(const std::string& name) const { return (folder_ / name).string(); }
  // Takes just the inner settings object as JSON text and wraps it in the profile header. A second
  // call in the same test overwrites the first profile.
  std::string profile(const std::string& settings) const {
    std::ofstream(path("profile.json"))
        << R"({"format": "nuv-hub-settings", "version": 1, "settings": )" << settings << "}";
    return path("profile.json");
  }
  ProgramResult rododo(std::vector<std::string> more) const {
    std::vector<std::string> arguments{path("hub.bin"), "-c", chain.ptyPath()};
    arguments.insert(arguments.end(), more.begin(), more.end());
    return runProgram(RODODO_PATH, arguments);
  }
  std::pair<int, int> alertAndPeriod() {
    std::pair<int, int> held;
    chain.withHub(kHub, [&](sim::SimulatedHub& hub) {
      // Copies the two values out inside the callback, so no reference to the hub's state outlives
      // it. The indexes match the profile keys motor1 and servo0.
      held = {hub.state().motors[1].currentAlertLevel, hub.state().servos[0].framePeriodUs};
    });
    return held;
  }

  std::filesystem::path folder_;
  sim::SimulatedChain chain{std::vector<sim::HubConfig>(1)};
};

TEST_F(RododoSettings, TheNewImageStartsWithPowerUpSettings) {
  // An alert level of 900 beforehand makes the later 0 meaningful: it shows the value was reset,
  // not merely never set.
  chain.withHub(kHub,
                [](sim::SimulatedHub& hub) { hub.state().motors[1].currentAlertLevel = 900; });

  const auto result = rododo({});

  EXPECT_EQ(result.exitStatus, 0) << result.output;
  EXPECT_EQ(alertAndPeriod(), std::pair(0, 20000));
}

TEST_F(RododoSettings, RestoresTheProfileOnceTheNewImageAnswers) {
  const auto file = profile(R"({"motor1.current_alert": 900, "servo0.frame_period": 12000})");

  const auto result = rododo({"--settings", file, "--hub", "2"});

  EXPECT_EQ(result.exitStatus, 0) << result.output;
  EXPECT_THAT(result.output, HasSubstr("Settings of hub 2: 2 of 2 restored and read back"));
  // Both numbers differ from the power-up pair of 0 and 20000, so they can only have come from the
  // profile.
  EXPECT_EQ(alertAndPeriod(), std::pair(900, 12000));
}

TEST_F(RododoSettings, ReportsWhatTheRestartedHubDidNotTake) {
  // Has to be set before the run, because rododo writes the profile and reads it back within that
  // one call.
  chain.setKeepsSettings(kHub, true);
  const auto file = profile(R"({"motor1.current_alert": 900})");

  const auto result = rododo({"--settings", file, "--hub", "2"});

  EXPECT_EQ(result.exitStatus, 7) << result.output;
  EXPECT_THAT(result.output, HasSubstr("hub 2 motor1.current_alert = 900: not taken"));
}

TEST_F(RododoSettings, AMalformedProfileStopsItBeforeAnythingIsFlashed) {
  const auto file = profile(R"({"motor1.current_alert": "high"})");

  const auto result = rododo({"--settings", file, "--hub", "2"});

  EXPECT_EQ(result.exitStatus, 2) << result.output;
  EXPECT_THAT(result.output, HasSubstr("motor1.current_alert: expected a number"));
  EXPECT_THAT(result.output, HasSubstr("nothing was flashed"));
  // The fixture put the chain in this mode, so still being in it shows that no image was started.
  EXPECT_TRUE(chain.inBootLoader());
}

}  // namespace
}  // namespace nuv::boot::test
