// nuvctl flash: the console's flash sequence from a shell, run in-process against the
// simulated chain (its FT230X, the real rododo), and the nuvctl program's refusals.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "console/ftdi/SimulatedFt230x.h"
#include "device/HubSettings.h"
#include "device/NUVModule.h"
#include "device/SettingsProfile.h"
#include "protocol/SettingsTable.h"
#include "sim/SimulatedChain.h"
#include "tests/console/firmware/RecordingFtdi.h"
#include "tests/e2e/ProgramRun.h"
#include "tools/nuvctl/FirmwareFlash.h"
#include "tools/nuvctl/Session.h"

namespace nuv {
namespace {

using testing::HasSubstr;

constexpr std::uint8_t kHub = 2;

// A firmware image the simulated boot loader takes, in a folder of its own.
class FlashBench : public testing::Test {
 protected:
  explicit FlashBench(std::vector<sim::HubConfig> hubs = {sim::HubConfig{}})
      : chain(std::move(hubs)) {}

  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("nuvctl-flash-" + std::to_string(::getpid()) + "-" +
               testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_);
    std::string bytes(20000, '\x5A');
    const std::string marker = std::string("NUVFW:NUV Corvane Hub 2.0.0 (flashed)") + '\0';
    bytes.replace(64, marker.size(), marker);
    std::ofstream(image()) << bytes;
    comm.setFixedPort(chain.ptyPath());
    comm.setDiagnostics([](const std::string&) {});
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  [[nodiscard]] std::string image() const { return (folder_ / "hub.bin").string(); }
  [[nodiscard]] std::string profile() const { return (folder_ / "kept.json").string(); }

  // Flashes with `bridge` and the real rododo; the exit status.
  int flash(FtdiAccess& bridge, std::optional<std::string> settingsFile = std::nullopt) {
    const ctl::FlashRequest request{image(), std::move(settingsFile)};
    return ctl::flashFirmware(
        request, comm, bridge, [](std::chrono::milliseconds) {},
        [this](const std::vector<std::string>& arguments) {
          const auto run = boot::test::runProgram(RODODO_PATH, arguments);
          flasherOutput += run.output;
          return run.exitStatus;
        },
        out);
  }

  // Every packet name the hubs received, in order.
  [[nodiscard]] std::vector<std::string> received() const {
    std::vector<std::string> names;
    for (const auto& record : chain.wireLog()) names.push_back(record.name);
    return names;
  }

  sim::SimulatedChain chain;
  console::SimulatedFt230x bridge{"DSIM", [this] { chain.enterBootLoader(); }};
  NUVcomm comm;
  std::ostringstream out;
  std::string flasherOutput;

 private:
  std::filesystem::path folder_;
};

// A value the bench chose before the flash; the new image starts at power-up values.
void chooseAlertLevel(NUVcomm& comm) {
  comm.openActivePort();
  ASSERT_TRUE(allTaken(applySettings(comm, kHub, {{"motor1.current_alert", 1500}})));
  comm.closeActivePort();
}

std::int64_t alertLevelNow(NUVcomm& comm) {
  comm.openActivePort();
  const auto values = knownValues(readSettings(comm, kHub));
  comm.closeActivePort();
  return values.at("motor1.current_alert");
}

TEST_F(FlashBench, FlashesStopsFirstAndKeepsTheAddress) {
  EXPECT_EQ(flash(bridge), 0) << out.str() << flasherOutput;
  EXPECT_THAT(out.str(), HasSubstr("hub 2: every motor and servo disabled"));
  EXPECT_THAT(out.str(), HasSubstr("board is in program mode"));
  EXPECT_THAT(out.str(), HasSubstr("hub 2 answers at its address again."));
  EXPECT_THAT(flasherOutput, HasSubstr("Written 20000 of 20000 bytes"));
  // The stop came before the boot loader: the disables are on the wire before the flash.
  const auto names = received();
  EXPECT_NE(std::find(names.begin(), names.end(), "SetMotorChannelEnable"), names.end());
  EXPECT_FALSE(comm.isOpen());
  comm.openActivePort();
  EXPECT_EQ(readVersionText(comm, kHub), "NUV Corvane Hub 2.0.0 (flashed)");
}

// With --keep-settings the profile is saved before and written back after, each value read
// back; a hub that acknowledges but keeps another value is named and the status is 1.
TEST_F(FlashBench, KeepsTheSettingsAndNamesWhatTheHubDidNotTake) {
  struct Case {
    bool hubKeepsOldValues;
    int status;
    std::int64_t alertAfter;
  };
  for (const Case& c : {Case{false, 0, 1500}, Case{true, 1, 0}}) {
    SCOPED_TRACE(c.hubKeepsOldValues ? "hub keeps old values" : "hub takes them");
    chain.setKeepsSettings(kHub, false);
    chooseAlertLevel(comm);
    chain.setKeepsSettings(kHub, c.hubKeepsOldValues);
    out.str({});
    EXPECT_EQ(flash(bridge, profile()), c.status) << out.str() << flasherOutput;
    EXPECT_EQ(loadProfile(profile()).at("motor1.current_alert"), 1500);
    const auto all = settingKeys().size();
    const std::string summary =
        "Settings of hub 2: " + std::to_string(c.hubKeepsOldValues ? all - 1 : all) + " of " +
        std::to_string(all) + " restored and read back.";
    EXPECT_THAT(out.str(), HasSubstr(summary));
    EXPECT_EQ(out.str().find("NOT RESTORED: hub 2 motor1.current_alert = 1500: not taken") !=
                  std::string::npos,
              c.hubKeepsOldValues);
    chain.setKeepsSettings(kHub, false);
    EXPECT_EQ(alertLevelNow(comm), c.alertAfter);
  }
}

// A network port, or a file that is no firmware, is refused before anything is sent.
TEST_F(FlashBench, RefusesANetworkPortOrABadFileBeforeSendingAnything) {
  console::test::RecordingFtdi recording({console::test::ft230x("DQ1")});
  comm.setFixedPort("rfc2217://127.0.0.1:2000");
  try {
    flash(recording);
    ADD_FAILURE() << "a network port was not refused";
  } catch (const ctl::Failure& failure) {
    EXPECT_EQ(failure.exitCode(), 2);
    EXPECT_THAT(failure.what(), HasSubstr("Flashing needs the hub's own USB port"));
  }
  comm.setFixedPort(chain.ptyPath());
  std::ofstream(image(), std::ios::trunc) << "too short";
  try {
    flash(recording);
    ADD_FAILURE() << "a bad file was not refused";
  } catch (const ctl::Failure& failure) {
    EXPECT_EQ(failure.exitCode(), 2);
    EXPECT_THAT(failure.what(), HasSubstr("Invalid binary size"));
  }
  EXPECT_TRUE(recording.calls().empty());
  EXPECT_TRUE(received().empty());
}

// Without an FT230X the hubs are stopped, the flasher is not run, and the status says so.
TEST_F(FlashBench, WithoutAnFt230xStopsTheHubsAndRunsNoFlasher) {
  console::test::RecordingFtdi none;
  EXPECT_EQ(flash(none), ctl::kNoBootLoaderEntry);
  EXPECT_THAT(out.str(), HasSubstr("no FTDI devices found"));
  EXPECT_THAT(out.str(), HasSubstr("The flasher was not run; the hub still runs its old image"));
  EXPECT_TRUE(flasherOutput.empty());
  EXPECT_FALSE(chain.inBootLoader());
  const auto names = received();
  EXPECT_NE(std::find(names.begin(), names.end(), "SetMotorChannelEnable"), names.end());
}

// A hub left in its boot loader is flashed without the stop; nothing is checked of its
// settings, and asking to keep them stops the flash.
TEST_F(FlashBench, FlashesAHubLeftInItsBootLoader) {
  chain.enterBootLoader();
  try {
    flash(bridge, profile());
    ADD_FAILURE() << "settings were to be kept of a hub that did not answer";
  } catch (const ctl::Failure& failure) {
    EXPECT_EQ(failure.exitCode(), 1);
  }
  EXPECT_TRUE(flasherOutput.empty());
  out.str({});
  EXPECT_EQ(flash(bridge), 0) << out.str() << flasherOutput;
  EXPECT_THAT(out.str(), HasSubstr("The hub is in its boot loader already: flashing it"));
  EXPECT_FALSE(chain.inBootLoader());
}

// Hub 2 on USB, hub 3 behind it.
std::vector<sim::HubConfig> hubOnUsbAndOneBehind() {
  sim::HubConfig behind;
  behind.address = 3;
  behind.parent = 0;
  return {sim::HubConfig{}, behind};
}

class ChainFlashBench : public FlashBench {
 protected:
  ChainFlashBench() : FlashBench(hubOnUsbAndOneBehind()) {}
};

// The flash programs the hub on USB whichever hubs answer. When that one does not answer
// Discovery, no other hub is taken for it: hub 3's address and settings are neither kept
// for the flashed hub nor said to be back.
TEST_F(ChainFlashBench, AHubOnUsbThatDoesNotAnswerIsNotMistakenForAnother) {
  chain.setSilent(kHub, true);
  try {
    flash(bridge, profile());
    ADD_FAILURE() << "hub 3's settings were kept for the hub on USB";
  } catch (const ctl::Failure& failure) {
    EXPECT_EQ(failure.exitCode(), 1);
    EXPECT_THAT(failure.what(), HasSubstr("nothing was flashed"));
  }
  EXPECT_FALSE(std::filesystem::exists(profile()));
  EXPECT_FALSE(chain.inBootLoader());

  out.str({});
  console::SimulatedFt230x waking{"DSIM", [this] {
                                    chain.enterBootLoader();
                                    chain.setSilent(kHub, false);
                                  }};
  EXPECT_EQ(flash(waking), 0) << out.str() << flasherOutput;
  EXPECT_THAT(out.str(), HasSubstr("No hub answered as the one on USB (hub 3 answered"));
  EXPECT_THAT(out.str(), testing::Not(HasSubstr("hub 3 answers at its address again")));
  EXPECT_EQ(chain.hubAddresses(), (std::vector<std::uint8_t>{2, 3}));
}

// The program: its help names the exit statuses; a network port is refused with status 2.
TEST(NuvctlFlash, HelpAndNetworkPortRefusal) {
  const auto help = boot::test::runProgram(NUVCTL_PATH, {"flash", "--help"});
  EXPECT_EQ(help.exitStatus, 0);
  EXPECT_THAT(help.output, HasSubstr("--keep-settings"));
  EXPECT_THAT(help.output, HasSubstr("4  no FT230X found"));
  const auto refused =
      boot::test::runProgram(NUVCTL_PATH, {"flash", "hub.bin", "--port", "tcp://127.0.0.1:9"});
  EXPECT_EQ(refused.exitStatus, 2) << refused.output;
  EXPECT_THAT(refused.output, HasSubstr("Flashing needs the hub's own USB port"));
}

}  // namespace
}  // namespace nuv
