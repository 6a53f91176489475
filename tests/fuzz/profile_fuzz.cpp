// Fuzz target: a settings profile's text, as a user's file brings it. Whatever the bytes,
// parseProfile returns values the table accepts or throws ProfileError; anything else (a
// crash, another exception, a value outside its setting's range) is a finding.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "device/SettingsProfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    for (const auto& [key, wire] : nuv::parseProfile(text, "fuzz.json")) {
      const nuv::SettingKey* found = nuv::findSettingKey(key);
      if (found == nullptr) std::abort();
      const nuv::SettingValue& value = *found->value;
      if (wire < nuv::toWire(value, value.min) || wire > nuv::toWire(value, value.max)) {
        std::abort();
      }
      // What it writes reads back as the same values.
      if (nuv::parseProfile(nuv::profileText({{key, wire}})).at(key) != wire) std::abort();
    }
  } catch (const nuv::ProfileError&) {
  }
  return 0;
}
