// Hub.settings(), Hub.apply_settings() and nuvhub.load_profile(): the hub settings of
// protocol/settings.def as a dict of key -> value in the setting's unit.

#include <pybind11/stl.h>

#include <string>

#include "device/HubSettings.h"
#include "device/SettingsProfile.h"
#include "python/Bindings.h"
#include "python/Errors.h"
#include "python/Handles.h"

namespace nuv::py {
namespace {

namespace pyb = pybind11;
using namespace pybind11::literals;

// A whole setting is returned as its wire number, without scaling. For the others the wire is made
// a double before the division, so a wire of 1250 with a scale of 1000 gives 1.25.
pyb::object valueObject(const SettingValue& value, std::int64_t wire) {
  if (value.isWhole()) return pyb::int_(wire);
  return pyb::float_(static_cast<double>(wire) / value.scale);
}

// Walks the key table rather than the values, so the dict comes out in the table's order, and a
// key without a value is left out instead of being set to None.
pyb::dict settingsDict(const SettingWires& values) {
  pyb::dict dict;
  for (const SettingKey& key : settingKeys()) {
    if (const auto value = values.find(key.key); value != values.end()) {
      dict[pyb::str(key.key)] = valueObject(*key.value, value->second);
    }
  }
  return dict;
}

// A profile given as a path, or as a dict of key -> value checked as a profile's settings.
SettingWires profileOf(const pyb::object& profile) {
  try {
    if (pyb::isinstance<pyb::dict>(profile)) {
      // The dict is turned into JSON and wrapped in a profile's header, so it passes through the
      // same parser and checks as a file. A value json cannot write raises Python's own TypeError,
      // which the catch below does not touch.
      const std::string settings =
          pyb::module_::import("json").attr("dumps")(profile).cast<std::string>();
      return parseProfile("{\"format\": \"" + std::string(kProfileFormat) + "\", \"version\": " +
                              std::to_string(kProfileVersion) + ", \"settings\": " + settings + "}",
                          "settings");
    }
    // os.fspath accepts a str or a path object and raises TypeError for anything else, None
    // included.
    return loadProfile(pyb::str(pyb::module_::import("os").attr("fspath")(profile)));
  } catch (const ProfileError& error) {
    throw pyb::value_error(error.what());
  }
}

// What apply did not get done, one line per value.
std::string notTakenText(std::uint8_t hub, const std::vector<SettingOutcome>& outcomes) {
  std::string text = "hub " + std::to_string(hub) + " did not take every setting:";
  for (const auto& outcome : outcomes) {
    if (outcome.status == SettingOutcome::Status::kTaken) continue;
    // Each line reads "key = wanted value: status (problem)", with the value written in the
    // setting's own format.
    text += "\n  " + outcome.key->key + " = " + settingText(*outcome.key->value, outcome.wanted) +
            ": " + statusText(outcome.status) + " (" + outcome.problem + ")";
  }
  return text;
}

}  // namespace

void bindSettings(pyb::module_& module) {
  // Hub must already be registered on the module, so bindHub has to run before this. The borrow
  // does not check that the attribute really is the class of HubHandle.
  auto hub = pyb::reinterpret_borrow<pyb::class_<HubHandle>>(module.attr("Hub"));
  hub.def(
      "settings",
      [](const HubHandle& hub) {
        const auto readings =
            hub.run([&](NUVcomm& comm) { return readSettings(comm, hub.address); });
        const auto unknown = unknownKeys(readings);
        if (!unknown.empty()) {
          // One unread setting fails the whole call, so a caller never mistakes a partial dict for
          // the full settings. The message gives the number of unknown keys but the problem of the
          // first one only.
          for (const auto& reading : readings) {
            if (reading.wire) continue;
            throw HubFailure(HubFailure::Kind::NoAnswer,
                             "hub " + std::to_string(hub.address) + ": " +
                                 std::to_string(unknown.size()) + " settings unknown, " +
                                 reading.key->key + " the first (" + reading.problem + ")",
                             hub.address);
          }
        }
        return settingsDict(knownValues(readings));
      },
      "Every setting of the hub (docs/settings.md) as {key: value}, values in the setting's "
      "unit. Raises nuvhub.NoAnswer when any setting could not be read.");
  hub.def(
      "apply_settings",
      [](const HubHandle& hub, const pyb::object& profile) {
        // The profile is parsed before run, so a bad one raises while the hub is still untouched,
        // and the lambda works on plain C++ values.
        const SettingWires wanted = profileOf(profile);
        const auto outcomes =
            hub.run([&](NUVcomm& comm) { return applySettings(comm, hub.address, wanted); });
        // Reached after the whole profile was tried: settings missing from the error's list were
        // taken by the hub, so a failed call can still have changed it.
        if (!allTaken(outcomes)) {
          throw HubFailure(HubFailure::Kind::Other, notTakenText(hub.address, outcomes),
                           hub.address);
        }
      },
      "profile"_a,
      "Writes a profile (a path, or a dict {key: value}) to the hub and reads every value back. "
      "Raises ValueError naming the line and key of a profile that is not valid, before "
      "anything is sent, and nuvhub.Error naming each value the hub refused, did not take or "
      "did not answer for.");
  // Needs no hub. Since profileOf also takes a dict, one passed here is checked and returned in
  // the key table's order.
  module.def(
      "load_profile", [](const pyb::object& path) { return settingsDict(profileOf(path)); },
      "path"_a,
      "The settings of the profile file at path as {key: value}. Raises ValueError naming the "
      "line and key of every problem.");
}

}  // namespace nuv::py
