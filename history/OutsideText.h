#pragma once

#include <string>
#include <string_view>

namespace nuv::history {

// Text from outside the program (typed, from a hub, from a database, from a file) is data: it
// is made valid before it is stored or shown, the same way for every output.

// The replacement of what is not text: U+FFFD, "�".
inline constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// `text` as valid UTF-8: every byte that does not belong to a well-formed UTF-8 sequence (an
// overlong form, a surrogate, a code point beyond U+10FFFF, a lone or cut-off byte) and every
// NUL is replaced by U+FFFD, one per byte. Valid text comes back unchanged.
std::string validText(std::string_view text);

// Valid UTF-8 `text` as a terminal shows it without being steered by it: the C0 and C1
// control characters, DEL and the bidirectional overrides are written as escapes (\n, \r,
// \t, \x1b, \u{202e}), and a backslash as \\, so that what is shown reads back unambiguously.
std::string terminalText(std::string_view text);

// One CSV cell (RFC 4180): quoted when it holds a comma, quote or line break; a cell that a
// spreadsheet would take for a formula (starting with =, +, -, @, a tab or a carriage return)
// is preceded by an apostrophe.
std::string csvCell(std::string_view text);

}  // namespace nuv::history
