// Profiles checked against the settings table: each fault named with its line and key,
// every fault of a profile reported at once, and a written profile read back as it was.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "device/SettingsProfile.h"

namespace nuv {
namespace {

using testing::HasSubstr;

std::string profileWith(const std::string& settings) {
  return "{\n  \"format\": \"nuv-hub-settings\",\n  \"version\": 1,\n  \"settings\": {\n" +
         settings + "\n  }\n}\n";
}

// One faulty profile and the single problem it must raise. The line counts from 1, an empty key
// means the problem belongs to no key, and the message needs to be only a part of the reported
// one.
struct BadProfile {
  std::string what;
  std::string text;
  int line;
  std::string key;
  std::string message;
};

// GoogleTest finds this overload by argument type and prints the short description for a parameter
// instead of its raw contents.
void PrintTo(const BadProfile& bad, std::ostream* out) { *out << bad.what; }

class RefusedProfile : public testing::TestWithParam<BadProfile> {};

TEST_P(RefusedProfile, NamesItsLineAndKey) {
  const BadProfile& bad = GetParam();
  try {
    parseProfile(bad.text, "bench.json");
    FAIL() << "accepted";
  } catch (const ProfileError& error) {
    // Exactly one problem is required, so a fault must not draw a follow-up report. The assertion
    // also guards the front() call below.
    ASSERT_EQ(error.problems().size(), 1u) << error.what();
    const ProfileProblem& problem = error.problems().front();
    EXPECT_EQ(problem.line, bad.line) << error.what();
    EXPECT_EQ(problem.key, bad.key) << error.what();
    EXPECT_THAT(problem.message, HasSubstr(bad.message));
    const std::string where = "bench.json:" + std::to_string(bad.line) + ": ";
    // The full text starts a problem with its place, as in "bench.json:5: led.red: "; without a
    // key, the message follows the line number directly.
    EXPECT_THAT(error.what(), HasSubstr(where + (bad.key.empty() ? "" : bad.key + ": ")));
  }
}

INSTANTIATE_TEST_SUITE_P(
    EveryFault, RefusedProfile,
    testing::Values(
        BadProfile{"unknown key", profileWith("    \"motor0.mode\": 1,\n    \"motor4.mode\": 1"), 6,
                   "motor4.mode", "unknown setting"},
        BadProfile{"text for a number", profileWith("    \"servo0.frame_period\": \"20 ms\""), 5,
                   "servo0.frame_period", "expected a number"},
        BadProfile{"true for a number", profileWith("    \"phone_charging\": true"), 5,
                   "phone_charging", "expected a number"},
        BadProfile{"fraction for a whole number", profileWith("    \"led.red\": 1.5"), 5, "led.red",
                   "expected a whole number"},
        BadProfile{"above the range", profileWith("    \"motor0.mode\": 4"), 5, "motor0.mode",
                   "4 is out of range (0 to 3)"},
        BadProfile{"below the range", profileWith("    \"motor0.current_alert\": -1"), 5,
                   "motor0.current_alert", "out of range (0 to 65535 mA)"},
        BadProfile{"PID beyond Q16", profileWith("    \"motor0.velocity_p\": 40000"), 5,
                   "motor0.velocity_p", "out of range"},
        BadProfile{"broken JSON", "{\n  \"format\": \"nuv-hub-settings\",\n  \"version\": 1,,\n}",
                   3, "", "not valid JSON"},
        BadProfile{"number beyond any double", profileWith("    \"motor0.current_alert\": 1e99999"),
                   5, "", "not valid JSON"},
        BadProfile{"other version",
                   "{\"format\": \"nuv-hub-settings\", \"version\": 2, "
                   "\"settings\": {}}",
                   1, "version", "reads version 1"},
        BadProfile{"other format", "{\"format\": \"notes\", \"version\": 1, \"settings\": {}}", 1,
                   "format", "expected \"nuv-hub-settings\""},
        BadProfile{"settings not an object",
                   "{\"format\": \"nuv-hub-settings\", \"version\": 1,\n\"settings\": [1]}", 2,
                   "settings", "expected an object"},
        BadProfile{"not an object", "[1, 2]", 1, "", "expected a JSON object"}));

TEST(Profile, ReportsEveryFaultAtOnceInLineOrder) {
  try {
    // The first two settings are faulty and the third is valid, so parsing has to go on after the
    // first fault and must not report dio0.output.
    parseProfile(
        profileWith("    \"motor9.mode\": 1,\n    \"led.red\": 256,\n    \"dio0.output\": 1"));
    FAIL() << "accepted";
  } catch (const ProfileError& error) {
    ASSERT_EQ(error.problems().size(), 2u);
    EXPECT_EQ(error.problems()[0].key, "motor9.mode");
    EXPECT_EQ(error.problems()[1].key, "led.red");
  }
}

TEST(Profile, AWrittenProfileReadsBackAsItWas) {
  // These are wire values: -81920 is written to the text as -81920 / 65536 = -1.25. The largest
  // unsigned 32-bit number checks that a value beyond the signed range survives the trip.
  const SettingWires values{{"motor0.velocity_p", -81920},
                            {"motor0.mode", 1},
                            {"led.step14", 4294967295},
                            {"servo5.frame_period", 1}};
  const std::string text = profileText(values);
  EXPECT_EQ(parseProfile(text), values);
  // One key per line, in the table's order, PID coefficients in their unit.
  EXPECT_THAT(text, HasSubstr("\"motor0.mode\": 1,\n    \"motor0.velocity_p\": -1.25,\n"));

  // The process id in the name keeps test processes running at the same time from sharing a file.
  const auto path = std::filesystem::temp_directory_path() /
                    ("nuv-profile-test-" + std::to_string(::getpid()) + ".json");
  saveProfile(path.string(), values);
  EXPECT_EQ(loadProfile(path.string()), values);
  std::filesystem::remove(path);
  // With the file removed, loading must fail with the same exception type as a faulty profile, so
  // callers can handle both in one place.
  EXPECT_THROW(loadProfile(path.string()), ProfileError);
}

}  // namespace
}  // namespace nuv
