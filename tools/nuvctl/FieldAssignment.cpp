/*
 * Turns a name=value argument into the bytes of one payload field. assignField() splits the text
 * at the first equals sign, looks the name up in the packet's payload record and then takes the
 * hexadecimal or the decimal path. Both check the width before the field is written, so a rejected
 * value never reaches it.
 */
#include "tools/nuvctl/FieldAssignment.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>
#include <string>

#include "tools/ExitStatus.h"
#include "tools/nuvctl/Session.h"

namespace nuv::ctl {
namespace {

std::string fieldNames(const NUVPacket& packet) {
  std::string names;
  for (const auto& member : packet.payloadRecord().members()) {
    names += (names.empty() ? "" : ", ") + std::string(member.name);
  }
  return names.empty() ? "none" : names;
}

// Whether a value fits a field of `width` bytes as unsigned or as two's complement.
bool fits(Int128 value, std::size_t width) {
  // Shifting by the full width of Int128 would be undefined, so such wide fields are answered
  // first.
  if (width >= sizeof(Int128)) return true;
  const Int128 span = static_cast<Int128>(1) << (8 * width);
  // One byte gives a span of 256, so -128 to 255 pass.
  return value >= -(span / 2) && value < span;
}

}  // namespace

void assignField(NUVPacket& packet, std::string_view assignment) {
  const auto equals = assignment.find('=');
  if (equals == std::string_view::npos) {
    throw Failure(tools::kUsage, "expected field=value, got \"" + std::string(assignment) + "\"");
  }
  const auto name = assignment.substr(0, equals);
  const auto text = assignment.substr(equals + 1);
  NUVBytes* field = packet.payloadRecord().find(name);
  if (field == nullptr) {
    throw Failure(tools::kUsage, std::string(packet.name()) + " has no field \"" +
                                     std::string(name) + "\" (fields: " + fieldNames(packet) + ")");
  }
  const auto badValue = [&](const std::string& why) {
    return Failure(tools::kUsage, "bad value for " + std::string(name) + ": \"" +
                                      std::string(text) + "\" (" + why + ")");
  };
  if (text.starts_with("0x") || text.starts_with("0X")) {
    NUVBytes parsed(field->numBytes() + 1);
    try {
      parsed = text;
    } catch (const std::invalid_argument&) {
      throw badValue("not a hexadecimal number");
    }
    // Leading zeros do not make a value wider: 0x0FF fits one byte.
    const auto digits = text.substr(2);
    // For 0x0FF the first nonzero digit is at index 1 of 3, which leaves 2 significant digits;
    // when all are zeros the search gives npos, and min() turns that into 0 significant digits.
    const auto significant = digits.size() - std::min(digits.size(), digits.find_first_not_of('0'));
    if (significant > 2 * field->numBytes()) {
      throw badValue("wider than the field's " + std::to_string(field->numBytes()) + " bytes");
    }
    *field = parsed;
    return;
  }
  std::int64_t value = 0;
  const auto* end = text.data() + text.size();
  const auto [ptr, error] = std::from_chars(text.data(), end, value);
  // from_chars stops at the first character it cannot use, so comparing ptr with end catches text
  // such as 12ab; a number beyond signed 64 bits comes back as an error.
  if (text.empty() || error != std::errc() || ptr != end) {
    throw badValue("expected a decimal, negative or 0x-hexadecimal number");
  }
  if (!fits(value, field->numBytes())) {
    throw badValue("does not fit the field's " + std::to_string(field->numBytes()) + " bytes");
  }
  *field = value;
}

}  // namespace nuv::ctl
