/*
 * Keeps one accepted range per self-test limit, lets JSON text or a file override them, and
 * formats ranges and numbers for messages and reports. The constructor copies the defaults of
 * kLimits, and an override starts from the ranges in force, so successive calls add up. Input is
 * checked step by step on a copy, which replaces the object only once all of it has passed. Errors
 * travel as LimitsError, and the file variant puts its path in front.
 */
#include "selftest/SelfTestLimits.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "selftest/JsonError.h"

namespace nuv::selftest {
namespace {

// Numbers this large are printed with an exponent: every digit before the point would be
// noise (and a double reaches 309 of them).
constexpr double kExponentFrom = 1e15;

// Gives null for an unknown name, which applyOverrides() turns into an error listing the valid
// ones.
const LimitInfo* limitNamed(std::string_view name) {
  const auto it = std::find_if(kLimits.begin(), kLimits.end(),
                               [name](const LimitInfo& limit) { return limit.name == name; });
  return it == kLimits.end() ? nullptr : &*it;
}

// "5v_monitor, battery, ...".
std::string limitNames() {
  std::string names;
  for (const auto& limit : kLimits) {
    names += (names.empty() ? "" : ", ") + std::string(limit.name);
  }
  return names;
}

// Rejects strings, booleans and null, so a JSON bound is a finite number and cannot open an end
// that the table closes.
double boundFrom(const nlohmann::json& value, const std::string& where) {
  if (!value.is_number() || !std::isfinite(value.get<double>())) {
    throw LimitsError(where + " is not a number");
  }
  return value.get<double>();
}

}  // namespace

SelfTestLimits::SelfTestLimits() {
  for (const auto& limit : kLimits) (*this)[limit.id] = limit.defaults;
}

const Range& SelfTestLimits::operator[](LimitId id) const {
  // The enumerators and kLimits come from the same table in the same order, so an id doubles as
  // the index.
  return ranges_[static_cast<std::size_t>(id)];
}

Range& SelfTestLimits::operator[](LimitId id) { return ranges_[static_cast<std::size_t>(id)]; }

void SelfTestLimits::applyOverrides(std::string_view json) {
  if (const auto error = jsonError(json)) throw LimitsError(*error);
  const auto document = nlohmann::json::parse(json);
  if (!document.is_object()) {
    throw LimitsError("expected an object of limits, e.g. {\"battery\": {\"min\": 10500}}");
  }
  SelfTestLimits changed = *this;
  for (const auto& [name, bounds] : document.items()) {
    const LimitInfo* limit = limitNamed(name);
    if (limit == nullptr) {
      throw LimitsError("unknown limit \"" + name + "\"; the limits are " + limitNames());
    }
    if (!bounds.is_object() || bounds.empty()) {
      throw LimitsError(name + ": expected an object with \"min\", \"max\" or both");
    }
    Range& range = changed[limit->id];
    for (const auto& [key, value] : bounds.items()) {
      if (key == "min") {
        range.min = boundFrom(value, name + ".min");
      } else if (key == "max") {
        range.max = boundFrom(value, name + ".max");
      } else {
        throw LimitsError(name + ": unknown key \"" + key + "\"; a limit has \"min\" and \"max\"");
      }
    }
    // Compared after both keys are in, as a lone one must fit the end it leaves alone: with a
    // range of 4750 to 5250, {"min": 6000} fails.
    if (range.min > range.max) {
      throw LimitsError(name + ": min " + numberText(range.min) + " is above max " +
                        numberText(range.max));
    }
  }
  *this = changed;
}

void SelfTestLimits::applyOverridesFromFile(const std::string& path) {
  std::ifstream file(path);
  if (!file) throw LimitsError(path + ": cannot be read");
  std::ostringstream text;
  text << file.rdbuf();
  try {
    applyOverrides(text.str());
  } catch (const LimitsError& error) {
    throw LimitsError(path + ": " + error.what());
  }
}

std::string limitText(LimitId id, const Range& range) {
  const std::string unit(limitInfo(id).unit);
  const bool hasMin = std::isfinite(range.min);
  const bool hasMax = std::isfinite(range.max);
  if (hasMin && hasMax) return numberText(range.min) + "–" + numberText(range.max) + " " + unit;
  if (hasMin) return "≥ " + numberText(range.min) + " " + unit;
  if (hasMax) return "≤ " + numberText(range.max) + " " + unit;
  return "any " + unit;
}

std::string numberText(double value, int decimals) {
  if (std::isfinite(value) && std::abs(value) >= kExponentFrom) {
    std::array<char, 32> buffer{};
    const auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                   std::chars_format::scientific)
                         .ptr;
    std::string text(buffer.data(), end);  // "1e+308"
    // From kExponentFrom on the exponent is positive, so "e+" is there to find.
    text.erase(text.find("e+") + 1, 1);
    return text;
  }
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  std::string text(buffer);
  // Without a point the zeros are significant: 100 at no decimals must not shrink to 1, whereas
  // "2.50" becomes "2.5", and "3.00" first "3." and then "3".
  if (text.find('.') != std::string::npos) {
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') text.pop_back();
  }
  // -0.001 rounds to "-0.00", which the trimming leaves as "-0".
  if (text == "-0") text = "0";
  return text;
}

}  // namespace nuv::selftest
