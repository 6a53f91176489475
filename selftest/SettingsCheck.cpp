// The check "settings match PROFILE": the hub's settings against a profile.

#include <algorithm>
#include <filesystem>

#include "device/HubSettings.h"
#include "device/SettingsProfile.h"
#include "link/LinkError.h"
#include "selftest/HubChecks.h"
#include "selftest/SelfTest.h"

namespace nuv::selftest {

SelfTestOptions::SettingsProfile settingsProfileFile(const std::string& path) {
  // Just the last path component is kept: "profiles/bench.json" is named "bench.json".
  return {std::filesystem::path(path).filename().string(), loadProfile(path)};
}

Finding settingsCheck(const CheckContext& context) {
  const auto& profile = *context.options.settings;
  const auto readings = readSettings(context.comm, context.address);
  // The first setting without a value; its problem text stands for the whole read in the two
  // throws below.
  const auto unread = std::find_if(readings.begin(), readings.end(),
                                   [](const SettingReading& reading) { return !reading.wire; });
  // A cancelled read arrives as a reading, not an exception. Throwing it lets attemptStep flag the
  // emergency stop instead of reporting differences.
  if (unread != readings.end() && unread->cancelled) {
    throw LinkError(LinkError::Reason::Cancelled, unread->problem);
  }
  // With no value read at all there is nothing to compare. As NoAnswer it also lets attemptStep
  // decide whether the later checks can run; a partly read hub goes on to the comparison.
  if (knownValues(readings).empty()) throw LinkError(LinkError::Reason::NoAnswer, unread->problem);
  const auto differences = compareSettings(profile.values, readings);
  if (differences.empty()) {
    return {Verdict::Pass, std::to_string(profile.values.size()) + " as in the profile", ""};
  }
  // Settings that could not be read count as differing too.
  Finding finding{Verdict::Fail,
                  std::to_string(differences.size()) + " of " +
                      std::to_string(profile.values.size()) + " differ",
                  ""};
  for (const auto& difference : differences) {
    const SettingValue& value = *difference.key->value;
    // From the stored number to the setting's unit: 1500 with a scale of 1000 is 1.5.
    const double wanted = static_cast<double>(difference.profile) / value.scale;
    if (!finding.detail.empty()) finding.detail += "; ";
    finding.detail += difference.key->key + " ";
    if (difference.hub) {
      finding.detail += settingText(value, *difference.hub) + ", profile " +
                        settingText(value, difference.profile);
      // Both ends of the range are the wanted value, so only an exact match would lie within it.
      finding.measurements.push_back({difference.key->key,
                                      static_cast<double>(*difference.hub) / value.scale,
                                      std::string(value.unit),
                                      {wanted, wanted}});
    } else {
      // The difference holds no hub value, so the reason comes from the reading with the same key;
      // no measurement is added for it.
      const auto reading = std::find_if(readings.begin(), readings.end(),
                                        [&](const auto& r) { return r.key == difference.key; });
      finding.detail += "unknown (" + reading->problem + ")";
    }
  }
  return finding;
}

}  // namespace nuv::selftest
