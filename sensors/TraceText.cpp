/*
 * Formats numbers for trace lines with fmt, independent of any stream state.
 */
#include "sensors/TraceText.h"

#include <fmt/format.h>

#include <algorithm>

namespace nuv {

std::string hexText(std::uint64_t value) { return fmt::format("{:#x}", value); }

std::string boolText(bool value) { return value ? "True" : "False"; }

std::string realText(double value) {
  std::string text = fmt::format("{:.12g}", value);
  // "60" is all digits and gains ".0"; "1e+20", "inf" and "nan" contain other characters and stay
  // as they are.
  const bool integral = std::all_of(text.begin(), text.end(),
                                    [](char c) { return c == '-' || (c >= '0' && c <= '9'); });
  if (integral) text += ".0";
  return text;
}

}  // namespace nuv
