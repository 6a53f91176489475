// nuvctl settings run as a program against simulated hubs: a profile saved from one hub,
// applied to another and compared with both; a hub that acknowledges settings without
// taking them caught by apply's read-back; malformed profiles refused with line and key
// before anything reaches a hub.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sim/SimulatedChain.h"
#include "tests/support/ChildProcess.h"

namespace nuv {
namespace {

using namespace std::chrono_literals;
using testing::HasSubstr;
using testing::Not;

// Standard error is merged into the output so that tests can match refusals as well as results.
// The exec puts nuvctl in the shell's place, so the status and the 60 s limit are those of nuvctl
// itself.
test::ChildProcess::Outcome nuvctl(const std::string& arguments) {
  return test::ChildProcess::shell("exec " + std::string(NUVCTL_PATH) + " " + arguments + " 2>&1")
      .finish(60s);
}

// Gives addresses 2, 3 and 4: the first hub has parent 1, the other two parent 0. The tests
// address hubs by these numbers.
std::vector<sim::HubConfig> threeHubs() {
  std::vector<sim::HubConfig> hubs(3);
  for (std::size_t n = 0; n < hubs.size(); ++n) {
    hubs[n].address = static_cast<std::uint8_t>(2 + n);
    hubs[n].parent = n == 0 ? 1 : 0;
  }
  return hubs;
}

// Each test gets a new chain and an empty folder. The process ID in the folder's name keeps test
// processes running side by side apart; within one process the destructor clears the folder before
// the next test uses the same name.
class NuvctlSettings : public testing::Test {
 protected:
  NuvctlSettings()
      : folder(std::filesystem::temp_directory_path() /
               ("nuvctl-settings-" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(folder);
  }
  ~NuvctlSettings() override { std::filesystem::remove_all(folder); }

  std::string port() const { return "--port " + chain.ptyPath() + " "; }
  // Without text this only builds the path and creates nothing, which suits files that nuvctl is
  // to write. With text it replaces an earlier file of that name; the temporary stream closes at
  // the end of the statement, so the content is on disk before nuvctl starts.
  std::string file(const std::string& name, const std::string& text = {}) const {
    const auto path = (folder / name).string();
    if (!text.empty()) std::ofstream(path) << text;
    return path;
  }
  std::vector<std::string> received() const {
    std::vector<std::string> names;
    for (const auto& record : chain.wireLog()) names.push_back(record.name);
    return names;
  }

  std::filesystem::path folder;
  // The simulated hubs outlive the single nuvctl runs, so what one run applies is there for the
  // next to save or compare.
  sim::SimulatedChain chain{threeHubs()};
};

TEST_F(NuvctlSettings, AProfileSavedFromOneHubAndAppliedToAnotherShowsNoDifference) {
  const auto chosen = file("chosen.json", R"({"format": "nuv-hub-settings", "version": 1,
    "settings": {"motor0.mode": 1, "motor0.velocity_p": 1.5, "servo2.frame_period": 15000,
                 "led.red": 200, "phone_charging": 1}})");
  // Hub 2 must hold non-default values first, or the save below would have nothing to carry over
  // to hub 3.
  ASSERT_EQ(nuvctl(port() + "settings 2 apply " + chosen).status, 0);
  const auto saved = file("saved.json");

  auto run = nuvctl(port() + "settings 2 save " + saved);
  ASSERT_EQ(run.status, 0) << run.output;
  run = nuvctl(port() + "settings 3 apply " + saved);
  EXPECT_EQ(run.status, 0) << run.output;
  // The count of 5 also checks the save: without --all it wrote just the five settings changed
  // above.
  EXPECT_THAT(run.output, HasSubstr("hub=3 profile=" + saved + " settings=5 taken=5 notTaken=0"));

  run = nuvctl(port() + "settings 2,3 diff " + saved);
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_THAT(run.output, HasSubstr("hub=2 profile=" + saved + " differences=0"));
  EXPECT_THAT(run.output, HasSubstr("hub=3 profile=" + saved + " differences=0"));
  // The untouched hub differs in every value of the profile.
  run = nuvctl(port() + "settings 4 diff " + saved);
  // A difference gives status 1, which scripts can tell from the 2 of a refused profile.
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.output, HasSubstr("hub=4 key=motor0.velocity_p profile=1.5 hubValue=0"));
  EXPECT_THAT(run.output, HasSubstr("differences=5"));

  // A full snapshot of each hub compares equal across the two hubs.
  ASSERT_EQ(nuvctl(port() + "settings all save --all " + file("snap-{hub}.json")).status, 0);
  // {hub} became each hub's address, so one run wrote a file per hub. Hub 3 took all that hub 2
  // holds and matches its snapshot; hub 4 was never changed, so its snapshot differs from hub 2.
  EXPECT_EQ(nuvctl(port() + "settings 3 diff " + file("snap-2.json")).status, 0);
  EXPECT_EQ(nuvctl(port() + "settings 2 diff " + file("snap-4.json")).status, 1);

  run = nuvctl(port() + "--json settings 3");
  EXPECT_EQ(run.status, 0);
  EXPECT_THAT(run.output, HasSubstr(R"({"hub":3,"key":"motor0.velocity_p","value":1.5,"unit":"",)"
                                    R"("powerUp":0.0,"differsFromPowerUp":true})"));
  EXPECT_THAT(run.output, HasSubstr(R"("key":"servo2.frame_period","value":15000,"unit":"µs",)"
                                    R"("powerUp":20000,"differsFromPowerUp":true})"));
}

TEST_F(NuvctlSettings, ApplyReportsEverySettingTheHubAcknowledgedButKept) {
  // Only hub 3 keeps its old values; hub 2 stays normal and shows that the same profile can be
  // taken.
  chain.setKeepsSettings(3, true);
  const auto profile = file("p.json", R"({"format": "nuv-hub-settings", "version": 1,
    "settings": {"motor1.current_alert": 2500, "dio4.output": 1}})");

  const auto run = nuvctl(port() + "settings 2,3 apply " + profile);

  // One hub that falls short fails the whole run, even though hub 2 took both settings.
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.output, HasSubstr("hub=2 profile=" + profile + " settings=2 taken=2"));
  EXPECT_THAT(run.output, HasSubstr("hub=3 key=motor1.current_alert wanted=2500 hubValue=0 "
                                    "status=not taken"));
  EXPECT_THAT(run.output, HasSubstr("hub=3 key=dio4.output wanted=1 hubValue=0"));
  EXPECT_THAT(run.output, HasSubstr("taken=0 notTaken=2"));
}

TEST_F(NuvctlSettings, AMalformedProfileIsRefusedWithLineAndKeyAndNothingIsSent) {
  const std::string head =
      "{\n\"format\": \"nuv-hub-settings\",\n\"version\": 1,\n\"settings\": {\n";
  struct Case {
    std::string what, settings, expected;
  };
  const Case cases[] = {
      {"unknown key", "\"motor0.mode\": 1,\n\"motor7.mode\": 1}}",
       ":6: motor7.mode: unknown setting"},
      {"wrong type", "\"led.red\": \"bright\"}}", ":5: led.red: expected a number"},
      {"out of range", "\n\"servo0.frame_period\": 70000}}",
       ":6: servo0.frame_period: 70000 is out of range"},
      {"broken JSON", "\"led.red\": 3,,}}", ":5: not valid JSON"},
  };
  for (const auto& c : cases) {
    const auto profile = file("bad.json", head + c.settings);
    // diff has to refuse a bad profile just as apply does, before it reads from a hub.
    for (const std::string verb : {"apply", "diff"}) {
      const auto run = nuvctl(port() + "settings 2,3 " + verb + " " + profile);
      EXPECT_EQ(run.status, 2) << c.what;
      EXPECT_THAT(run.output, HasSubstr(profile + c.expected)) << c.what;
      EXPECT_THAT(run.output, HasSubstr("nothing was sent")) << c.what;
    }
  }
  // Checked once after all eight runs, since the log gathers over the whole test. The unknown key
  // follows a valid one, so this also shows that no valid part is applied ahead of the error.
  EXPECT_THAT(received(), testing::IsEmpty());
}

TEST_F(NuvctlSettings, BadArgumentsAreUsageErrors) {
  // The last case names one file for two hubs without {hub} in its name.
  for (const std::string& arguments : std::vector<std::string>{
           "settings", "settings 0", "settings 2,x", "settings 2 save", "settings 2 apply a b",
           "settings all 2", "settings 2 --all", "settings 2,3 save " + file("one.json")}) {
    const auto run = nuvctl(port() + arguments);
    EXPECT_EQ(run.status, 2) << arguments << "\n" << run.output;
  }
  EXPECT_THAT(received(), testing::IsEmpty());
}

}  // namespace
}  // namespace nuv
