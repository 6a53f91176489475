/*
 * Turns the rows of settings.def into a table built once, and uses it to write and read the hub's
 * settings as packets. Set and Get packets are made by looking up the row's type number in the
 * registry and filling payload fields by name. An answer takes the reverse path, from named fields
 * to signed wire numbers in the row's order. Keys point into the row table, so both tables are
 * function-local statics that stay unchanged after their first use.
 */
#include "protocol/SettingsTable.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "protocol/NUVmessages.h"
#include "protocol/NumberText.h"
#include "protocol/Registry.h"

namespace nuv {
namespace {

// Each NUV_SETTING line becomes one push_back, with FIXED and VALUE expanding to comma-ended
// initializers inside the row's braces. The names are stringized into literals, so the
// string_views stay valid.
std::vector<SettingRow> makeRows() {
  std::vector<SettingRow> rows;
#define FIXED(field, number) SettingFixedField{#field, number},
#define VALUE(name, setField, getField, unit, scale, isSigned, min, max, powerUp) \
  SettingValue{#name, #setField, #getField, unit, scale, isSigned, min, max, powerUp},
#define NUV_SETTING(prefix, channels, channelField, Set, Get, fixed, values) \
  rows.push_back(SettingRow{#prefix,                                         \
                            channels,                                        \
                            #channelField,                                   \
                            static_cast<std::uint16_t>(MsgNum::Set),         \
                            static_cast<std::uint16_t>(MsgNum::Get),         \
                            {fixed},                                         \
                            {values}});
#include "protocol/settings.def"
#undef NUV_SETTING
#undef VALUE
#undef FIXED
  return rows;
}

std::vector<SettingKey> makeKeys() {
  std::vector<SettingKey> keys;
  // Must walk the shared table, not a copy, because the keys keep pointers to its rows and values.
  for (const SettingRow& row : settingRows()) {
    for (unsigned channel = 0; channel < row.channelCount(); ++channel) {
      for (const SettingValue& value : row.values) {
        keys.push_back(SettingKey{&row, &value, channel, row.key(value, channel)});
      }
    }
  }
  // Channel by channel within each prefix: every value of motor 0, then of motor 1.
  auto prefixRank = [](const SettingRow* row) {
    // Rows with the same prefix get the same rank, the index of the first such row, so the sort
    // can interleave them.
    const auto& rows = settingRows();
    return std::find_if(rows.begin(), rows.end(),
                        [&](const SettingRow& other) { return other.prefix == row->prefix; }) -
           rows.begin();
  };
  // Stability keeps the table's order among values of one channel: two rows sharing a prefix,
  // generated as A0 A1 B0 B1, end up as A0 B0 A1 B1.
  std::stable_sort(keys.begin(), keys.end(), [&](const SettingKey& a, const SettingKey& b) {
    return std::pair(prefixRank(a.row), a.channel) < std::pair(prefixRank(b.row), b.channel);
  });
  return keys;
}

NUVBytes& field(NUVPacket& packet, std::string_view name) {
  NUVBytes* found = packet.payloadRecord().find(name);
  if (found == nullptr) {
    // Reached when settings.def names a field that the catalogue's record lacks.
    throw std::logic_error(std::string(packet.name()) + " has no field " + std::string(name));
  }
  return *found;
}

std::unique_ptr<NUVPacket> makeAddressed(const SettingRow& row, std::uint16_t type,
                                         unsigned channel) {
  auto packet = findRow(type)->makePacket();
  // A hub-wide row has no channel field to fill, so its channel number is ignored.
  if (row.channels != 0) field(*packet, row.channelField) = channel;
  for (const SettingFixedField& fixed : row.fixed) field(*packet, fixed.field) = fixed.number;
  return packet;
}

}  // namespace

std::string SettingRow::key(const SettingValue& value, unsigned channel) const {
  if (prefix.empty()) return std::string(value.name);
  std::string text(prefix);
  if (channels != 0) text += std::to_string(channel);
  return text + "." + std::string(value.name);
}

const std::vector<SettingRow>& settingRows() {
  static const std::vector<SettingRow> rows = makeRows();
  return rows;
}

const std::vector<SettingKey>& settingKeys() {
  static const std::vector<SettingKey> keys = makeKeys();
  return keys;
}

const SettingKey* findSettingKey(std::string_view key) {
  for (const SettingKey& entry : settingKeys()) {
    if (entry.key == key) return &entry;
  }
  return nullptr;
}

std::int64_t toWire(const SettingValue& value, double inUnit) {
  // Halves round away from zero: 0.25 at scale 10 gives 2.5, hence 3.
  return static_cast<std::int64_t>(std::llround(inUnit * value.scale));
}

double fromWire(const SettingValue& value, std::uint64_t wire, std::size_t widthBytes) {
  double number = static_cast<double>(wire);
  if (value.isSigned && widthBytes < 8) {
    const std::uint64_t signBit = std::uint64_t{1} << (widthBytes * 8 - 1);
    // Subtracting 2^bits undoes two's complement: 0xFFFE in two bytes is 65534 - 65536 = -2.
    if ((wire & signBit) != 0) number -= static_cast<double>(signBit) * 2;
  }
  return number / value.scale;
}

std::int64_t powerUpWire(const SettingValue& value) { return toWire(value, value.powerUp); }

std::unique_ptr<NUVPacket> makeSetPacket(const SettingRow& row, unsigned channel,
                                         std::span<const std::int64_t> wire) {
  // Numbers are matched to values by position alone, so the counts must agree.
  if (wire.size() != row.values.size()) {
    throw std::invalid_argument("a setting row needs one number per value");
  }
  auto packet = makeAddressed(row, row.setType, channel);
  for (std::size_t n = 0; n < wire.size(); ++n) field(*packet, row.values[n].setField) = wire[n];
  return packet;
}

std::unique_ptr<NUVPacket> makeGetPacket(const SettingRow& row, unsigned channel) {
  return makeAddressed(row, row.getType, channel);
}

std::optional<std::vector<std::int64_t>> readGetAnswer(const SettingRow& row,
                                                       const NUVPacket& answer) {
  // A NACK or the answer to another command ends here, since only the Get's own number with the
  // response bit set passes.
  if (answer.type() != (row.getType | RESPONSE_BIT)) return std::nullopt;
  std::vector<std::int64_t> wire;
  for (const SettingValue& value : row.values) {
    const NUVBytes* received = answer.payloadRecord().find(value.getField);
    if (received == nullptr) return std::nullopt;
    const auto number = static_cast<std::uint64_t>(received->toUnsigned());
    // Going through fromWire applies the sign; multiplying by the scale again and rounding removes
    // the division's error, so 0xFFFE at scale 1000 becomes -0.002 and then exactly -2.
    wire.push_back(static_cast<std::int64_t>(
        std::llround(fromWire(value, number, received->numBytes()) * value.scale)));
  }
  return wire;
}

std::string settingText(const SettingValue& value, std::int64_t wire) {
  // Whole values skip floating point; others are divided back, so -1250 at scale 1000 reads
  // "-1.25".
  if (value.isWhole()) return std::to_string(wire);
  return formatReal(static_cast<double>(wire) / value.scale);
}

}  // namespace nuv
