/*
 * Walks text one UTF-8 sequence at a time and rewrites what an output cannot take as it stands.
 * sequenceLength measures the sequence at the front; on 0, validText and terminalText replace one
 * byte and try again at the next. terminalText also decodes each good sequence to decide whether
 * it needs an escape. csvCell works on single bytes and checks no encoding, which suffices because
 * the ASCII characters it looks for never occur inside a longer sequence.
 */
#include "history/OutsideText.h"

#include <cstdint>
#include <cstdio>

namespace nuv::history {
namespace {

// The length of the well-formed UTF-8 sequence at the start of `text`, 0 when there is none
// (the table of well-formed byte sequences of the Unicode standard, chapter 3).
std::size_t sequenceLength(std::string_view text) {
  const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(text[k]); };
  // The size is tested before the byte is read, so a sequence cut off at the end of the text gives
  // 0.
  const auto within = [&](std::size_t k, std::uint8_t low, std::uint8_t high) {
    return k < text.size() && byte(k) >= low && byte(k) <= high;
  };
  const std::uint8_t first = byte(0);
  if (first >= 0x01 && first <= 0x7F) return 1;
  if (first >= 0xC2 && first <= 0xDF) return within(1, 0x80, 0xBF) ? 2 : 0;
  if (first >= 0xE0 && first <= 0xEF) {
    // The second byte's range narrows at the edges: E0 80 80 would be overlong, ED A0 80 a
    // surrogate.
    const std::uint8_t low = first == 0xE0 ? 0xA0 : 0x80;
    const std::uint8_t high = first == 0xED ? 0x9F : 0xBF;
    return within(1, low, high) && within(2, 0x80, 0xBF) ? 3 : 0;
  }
  if (first >= 0xF0 && first <= 0xF4) {
    // F0 80.. would be overlong, and F4 90.. would lie beyond U+10FFFF.
    const std::uint8_t low = first == 0xF0 ? 0x90 : 0x80;
    const std::uint8_t high = first == 0xF4 ? 0x8F : 0xBF;
    return within(1, low, high) && within(2, 0x80, 0xBF) && within(3, 0x80, 0xBF) ? 4 : 0;
  }
  return 0;
}

// The code point of a well-formed sequence.
char32_t codePoint(std::string_view sequence) {
  const auto byte = [&](std::size_t k) {
    return static_cast<char32_t>(static_cast<std::uint8_t>(sequence[k]));
  };
  switch (sequence.size()) {
    case 1:
      return byte(0);
    case 2:
      return (byte(0) & 0x1F) << 6 | (byte(1) & 0x3F);
    case 3:
      // E2 82 AC gives 0x2000 | 0x80 | 0x2C = U+20AC.
      return (byte(0) & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F);
    default:
      return (byte(0) & 0x07) << 18 | (byte(1) & 0x3F) << 12 | (byte(2) & 0x3F) << 6 |
             (byte(3) & 0x3F);
  }
}

bool steersTheTerminal(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}

std::string escapeOf(char32_t c) {
  switch (c) {
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    case '\t':
      return "\\t";
    default:
      break;
  }
  char buffer[16];
  if (c < 0x100) {
    std::snprintf(buffer, sizeof buffer, "\\x%02x", static_cast<unsigned>(c));
  } else {
    std::snprintf(buffer, sizeof buffer, "\\u{%04x}", static_cast<unsigned>(c));
  }
  return buffer;
}

}  // namespace

std::string validText(std::string_view text) {
  std::string valid;
  valid.reserve(text.size());
  while (!text.empty()) {
    const std::size_t length = sequenceLength(text);
    if (length == 0) {
      valid += kReplacement;
      // Only one byte goes, so a good sequence right after a bad byte is still found: C3 41
      // becomes U+FFFD and "A".
      text.remove_prefix(1);
    } else {
      valid += text.substr(0, length);
      text.remove_prefix(length);
    }
  }
  return valid;
}

std::string terminalText(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  while (!text.empty()) {
    const std::size_t length = sequenceLength(text);
    if (length == 0) {  // not valid text: shown replaced, as validText does
      shown += kReplacement;
      text.remove_prefix(1);
      continue;
    }
    const std::string_view sequence = text.substr(0, length);
    const char32_t c = codePoint(sequence);
    // Doubling keeps a typed backslash and n (shown \\n) apart from a real line break (shown \n).
    // A second pass would double the backslashes again.
    if (c == '\\') {
      shown += "\\\\";
    } else if (steersTheTerminal(c)) {
      shown += escapeOf(c);
    } else {
      shown += sequence;
    }
    text.remove_prefix(length);
  }
  return shown;
}

std::string csvCell(std::string_view text) {
  std::string cell(text);
  // The apostrophe goes in before the quoting, so it ends up inside the quotes: =1,2 becomes
  // "'=1,2".
  if (!cell.empty() && std::string_view("=+-@\t\r").find(cell.front()) != std::string_view::npos) {
    cell.insert(0, 1, '\'');
  }
  if (cell.find_first_of(",\"\r\n") == std::string::npos) return cell;
  std::string quoted = "\"";
  for (const char c : cell) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

}  // namespace nuv::history
