#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace nuv::selftest {

// Why a JSON text cannot be parsed, said for the user who wrote it: where (the line, and
// the keys leading to the value being read) and what, e.g.
// "line 4, battery.max: 1e400 is out of range" or
// "line 2: not valid JSON: syntax error while parsing object - unexpected end of input; ...".
// Nothing when the text parses.
std::optional<std::string> jsonError(std::string_view json);

}  // namespace nuv::selftest
