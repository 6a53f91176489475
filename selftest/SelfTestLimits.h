#pragma once

#include <array>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>

namespace nuv::selftest {

// An open end of a range.
inline constexpr double kNoLimit = std::numeric_limits<double>::infinity();

// The limits of selftest/SelfTestLimits.def.
enum class LimitId {
#define NUV_LIMIT(Id, ...) Id,
#include "selftest/SelfTestLimits.def"
#undef NUV_LIMIT
};

// A range, both ends included; an open end is -kNoLimit or kNoLimit.
struct Range {
  double min = -kNoLimit;
  double max = kNoLimit;

  [[nodiscard]] bool contains(double value) const { return value >= min && value <= max; }
};

struct LimitInfo {
  LimitId id;
  std::string_view name;
  std::string_view unit;
  Range defaults;
};

// Every limit, in table order.
inline constexpr std::array kLimits{
#define NUV_LIMIT(Id, name, unit, min, max) LimitInfo{LimitId::Id, name, unit, Range{min, max}},
#include "selftest/SelfTestLimits.def"
#undef NUV_LIMIT
};

constexpr const LimitInfo& limitInfo(LimitId id) { return kLimits[static_cast<std::size_t>(id)]; }

// A limits file that cannot be used; the text says why, for the user.
class LimitsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The range of every limit: the table's defaults, unless overridden.
class SelfTestLimits {
 public:
  SelfTestLimits();

  [[nodiscard]] const Range& operator[](LimitId id) const;
  Range& operator[](LimitId id);

  // Takes the ranges of a JSON object that names limits, each with "min", "max" or both,
  // e.g. {"battery": {"min": 10500, "max": 14800}}; the limits it does not name keep
  // theirs. Throws LimitsError, and changes nothing, for malformed JSON or a number no
  // double holds (1e400; both named by line and key, see jsonError), an unknown name or
  // key, a value that is not a number, or a minimum above the maximum.
  void applyOverrides(std::string_view json);
  // applyOverrides() with the text of the file at `path`, whose errors start with the
  // path; LimitsError also when it cannot be read.
  void applyOverridesFromFile(const std::string& path);

 private:
  std::array<Range, kLimits.size()> ranges_;
};

// The range as reports print it: "4750–5250 mV", "≥ 100 counts", "≤ 70 °C".
std::string limitText(LimitId id, const Range& range);
// A number as reports print it: at most `decimals` decimals, trailing zeros dropped; from
// 1e15 on in the shortest exponent form that reads back the same ("1e308", "2.5e20").
std::string numberText(double value, int decimals = 2);

}  // namespace nuv::selftest
