/*
 * Converts settings between JSON profile text and the integer wire values sent to a hub. Reading
 * goes from loadProfile to parseProfile, which checks each entry against the known settings and
 * gathers the problems, so that one ProfileError can report them together with their lines.
 * Writing goes the other way, from chosenValues, which picks the readings that differ from
 * power-up, through profileText to saveProfile. A profile with any problem yields no values at
 * all.
 */
#include "device/SettingsProfile.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>

#include "protocol/NumberText.h"

namespace nuv {
namespace {

using nlohmann::json;

// Builds one line per problem, such as "hub.json:4: name: unknown setting". A line of 0 or an
// empty key is left out, giving "hub.json: cannot be read".
std::string wordProblems(const std::string& source, const std::vector<ProfileProblem>& problems) {
  std::string text;
  for (const auto& problem : problems) {
    if (!text.empty()) text += "\n";
    text += source + ":";
    if (problem.line > 0) text += std::to_string(problem.line) + ":";
    text += " ";
    if (!problem.key.empty()) text += problem.key + ": ";
    text += problem.message;
  }
  return text;
}

int lineAt(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  return 1 +
         static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(offset), '\n'));
}

// The line on which `"key"` stands as a key, 0 when it cannot be found as written.
int lineOfKey(std::string_view text, std::string_view key) {
  const std::string quoted = "\"" + std::string(key) + "\"";
  // The same quoted text may also stand as a value, so the search goes on until an occurrence is
  // followed by a colon. In "format": "version" the second word is passed over. A key written with
  // escapes does not match its decoded name and gives 0.
  for (std::size_t at = text.find(quoted); at != std::string_view::npos;
       at = text.find(quoted, at + 1)) {
    std::size_t after = at + quoted.size();
    while (after < text.size() && std::isspace(static_cast<unsigned char>(text[after]))) ++after;
    if (after < text.size() && text[after] == ':') return lineAt(text, at);
  }
  return 0;
}

// The line of the first number that no double holds, 0 when there is none.
int lineOfHugeNumber(std::string_view text) {
  static const std::regex number("-?[0-9]+(\\.[0-9]+)?([eE][+-]?[0-9]+)?");
  const std::string whole(text);
  for (auto it = std::sregex_iterator(whole.begin(), whole.end(), number);
       it != std::sregex_iterator(); ++it) {
    // strtod returns infinity on overflow: 1e308 is still finite, 1e999 is not.
    if (std::isinf(std::strtod(it->str().c_str(), nullptr))) {
      return lineAt(text, static_cast<std::size_t>(it->position()));
    }
  }
  return 0;
}

std::string valueText(const json& value) { return value.dump(); }

std::string rangeText(const SettingValue& value) {
  std::string text = formatReal(value.min) + " to " + formatReal(value.max);
  if (!value.unit.empty()) text += " " + std::string(value.unit);
  return text;
}

// The wire number of one profile value, or the problem with it.
std::optional<std::int64_t> checkValue(const SettingValue& setting, const json& value,
                                       std::string& problem) {
  // Only JSON numbers pass; true and the string "5" are refused.
  if (!value.is_number()) {
    problem = "expected a number, got " + valueText(value);
    return std::nullopt;
  }
  const double number = value.get<double>();
  // A whole setting accepts 5 and also 5.0, but not 5.5.
  if (setting.isWhole() && !value.is_number_integer() &&
      !(std::isfinite(number) && number == std::floor(number))) {
    problem = "expected a whole number, got " + valueText(value);
    return std::nullopt;
  }
  // Both ends belong to the range. Written as "not inside", the test would refuse a NaN too.
  if (!(number >= setting.min && number <= setting.max)) {
    problem = valueText(value) + " is out of range (" + rangeText(setting) + ")";
    return std::nullopt;
  }
  // Integers for whole settings skip the double, which cannot hold every integer above 2^53. Whole
  // settings written like 5.0, and settings that take fractions, go through toWire.
  if (value.is_number_integer() && setting.isWhole()) {
    return value.is_number_unsigned() ? static_cast<std::int64_t>(value.get<std::uint64_t>())
                                      : value.get<std::int64_t>();
  }
  return toWire(setting, number);
}

}  // namespace

// The base class is initialised before problems_, so the message is worded while the list is still
// filled and only then is the list moved.
ProfileError::ProfileError(std::string source, std::vector<ProfileProblem> problems)
    : std::runtime_error(wordProblems(source, problems)), problems_(std::move(problems)) {}

SettingWires parseProfile(std::string_view text, const std::string& source) {
  json document;
  try {
    document = json::parse(text);
  } catch (const json::parse_error& error) {
    // The library counts bytes from 1 and lineAt from 0. parse_error is derived from
    // json::exception, so its handler has to stand first or the position would never be used.
    const std::size_t byte = error.byte > 0 ? error.byte - 1 : 0;
    throw ProfileError(
        source, {{lineAt(text, byte), {}, "not valid JSON (" + std::string(error.what()) + ")"}});
  } catch (const json::exception& error) {
    // A number beyond any double: nlohmann tells no place, so it is looked for.
    throw ProfileError(
        source,
        {{lineOfHugeNumber(text), {}, "not valid JSON (" + std::string(error.what()) + ")"}});
  }
  std::vector<ProfileProblem> problems;
  auto problem = [&](std::string_view key, std::string message) {
    problems.push_back(
        {key.empty() ? 0 : lineOfKey(text, key), std::string(key), std::move(message)});
  };
  // Without an object there are no entries to walk, so this ends at once instead of joining the
  // gathered problems.
  if (!document.is_object()) {
    throw ProfileError(source, {{1,
                                 {},
                                 "expected a JSON object with \"format\", \"version\" "
                                 "and \"settings\""}});
  }
  SettingWires values;
  for (const auto& [name, value] : document.items()) {
    if (name == "format") {
      if (value != kProfileFormat) {
        problem(name, "expected \"" + std::string(kProfileFormat) + "\", got " + valueText(value));
      }
    } else if (name == "version") {
      // The type is tested first because get throws on a value that is not a number. A version
      // with a decimal point, such as 1.0, is refused, unlike a whole setting.
      if (!value.is_number_integer() || value.get<long long>() != kProfileVersion) {
        problem(name, "this program reads version " + std::to_string(kProfileVersion) + ", not " +
                          valueText(value));
      }
    } else if (name == "settings") {
      // Skips only this entry; the remaining top-level entries are still checked.
      if (!value.is_object()) {
        problem(name, "expected an object of settings, got " + valueText(value));
        continue;
      }
      for (const auto& [key, setting] : value.items()) {
        const SettingKey* known = findSettingKey(key);
        if (known == nullptr) {
          problem(key, "unknown setting");
          continue;
        }
        std::string why;
        if (const auto wire = checkValue(*known->value, setting, why)) {
          values[key] = *wire;
        } else {
          problem(key, why);
        }
      }
    } else {
      problem(name, "unknown entry (a profile holds \"format\", \"version\" and \"settings\")");
    }
  }
  // A missing entry has no line, so it is noted with an empty key. The text {} gives three such
  // problems.
  for (const char* needed : {"format", "version", "settings"}) {
    if (!document.contains(needed)) problem({}, std::string("no \"") + needed + "\" entry");
  }
  // The JSON object is walked in key order, not file order; sorting by line restores the order of
  // the file, with problems without a line first. A stable sort keeps those on one line as they
  // were found.
  std::stable_sort(
      problems.begin(), problems.end(),
      [](const ProfileProblem& a, const ProfileProblem& b) { return a.line < b.line; });
  // Values already accepted are discarded here if anything else was wrong.
  if (!problems.empty()) throw ProfileError(source, std::move(problems));
  return values;
}

SettingWires loadProfile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw ProfileError(path, {{0, {}, "cannot be read"}});
  std::ostringstream text;
  text << file.rdbuf();
  if (file.bad()) throw ProfileError(path, {{0, {}, "cannot be read"}});
  return parseProfile(text.str(), path);
}

// ordered_json keeps insertion order, so the file follows settingKeys rather than the alphabet.
// Settings without a value are left out, and values whose key is not in settingKeys are not
// written.
std::string profileText(const SettingWires& values) {
  nlohmann::ordered_json settings = nlohmann::ordered_json::object();
  for (const SettingKey& key : settingKeys()) {
    const auto value = values.find(key.key);
    if (value == values.end()) continue;
    if (key.value->isWhole()) {
      settings[key.key] = value->second;
    } else {
      // Undoes the wire scaling: with a scale of 65536, 98304 is written as 1.5.
      settings[key.key] = static_cast<double>(value->second) / key.value->scale;
    }
  }
  nlohmann::ordered_json document;
  document["format"] = kProfileFormat;
  document["version"] = kProfileVersion;
  document["settings"] = std::move(settings);
  return document.dump(2) + "\n";
}

void saveProfile(const std::string& path, const SettingWires& values) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << profileText(values);
  // Closing flushes the buffer, so the test after it also catches a write that fails only then,
  // such as on a full disk. A file that could not be opened ends up in the same test.
  file.close();
  if (!file) throw std::runtime_error("cannot write the profile " + path);
}

// Settings still at their power-up value are left out, so a hub with nothing changed gives an
// empty map. The wire value is dereferenced unasked, so differsFromPowerUp may be true only for a
// reading that has one.
SettingWires chosenValues(const std::vector<SettingReading>& readings) {
  SettingWires values;
  for (const auto& reading : readings) {
    if (reading.differsFromPowerUp()) values[reading.key->key] = *reading.wire;
  }
  return values;
}

}  // namespace nuv
