#pragma once

// A settings profile: a JSON file of chosen hub settings, one key per setting and channel
// (the keys of protocol/settings.def), values in the setting's unit:
//
//   {
//     "format": "nuv-hub-settings",
//     "version": 1,
//     "settings": {
//       "motor0.mode": 1,
//       "motor0.velocity_p": 1.5
//     }
//   }
//
// A profile is checked against the table as a whole before any of it is used.

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "device/HubSettings.h"

namespace nuv {

inline constexpr std::string_view kProfileFormat = "nuv-hub-settings";
inline constexpr int kProfileVersion = 1;

// One thing wrong with a profile: its line (1 is the first, 0 when unknown), the key it
// concerns (empty for the file as a whole) and what is wrong.
struct ProfileProblem {
  int line = 0;
  std::string key;
  std::string message;
};

// A profile that cannot be used; what() words every problem, one per line, each as
// "SOURCE:LINE: KEY: message".
class ProfileError : public std::runtime_error {
 public:
  ProfileError(std::string source, std::vector<ProfileProblem> problems);
  [[nodiscard]] const std::vector<ProfileProblem>& problems() const { return problems_; }

 private:
  std::vector<ProfileProblem> problems_;
};

// The values of a profile's text, as wire numbers by key. `source` names the text in
// errors (the file's path). Throws ProfileError listing every problem: text that is not
// JSON, a missing or other format or version, an unknown key, a value of the wrong type
// (text, true/false, a fraction for a whole-number setting) or out of the setting's range.
SettingWires parseProfile(std::string_view text, const std::string& source = "profile");
// The profile in the file at `path`; a file that cannot be read is a ProfileError too.
SettingWires loadProfile(const std::string& path);

// The text of a profile holding `values`, keys in the table's order, one per line.
std::string profileText(const SettingWires& values);
// Writes profileText(values) to `path`; throws std::runtime_error naming the path when it
// cannot.
void saveProfile(const std::string& path, const SettingWires& values);

// The readings that differ from their power-up values (a profile of the chosen values).
SettingWires chosenValues(const std::vector<SettingReading>& readings);

}  // namespace nuv
