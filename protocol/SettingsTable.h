#pragma once

// The hub's settings as protocol/settings.def lists them, and the packets that write and
// read them. Knows the catalogue only: the device layer (device/HubSettings.h) runs the
// exchanges, the simulator powers its hubs up from the rows.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/NUVPacket.h"

namespace nuv {

// One value a row's commands carry.
struct SettingValue {
  std::string_view name;      // the rest of the profile key
  std::string_view setField;  // the field of the row's Set command
  std::string_view getField;  // the field of the answer to the row's Get command
  std::string_view unit;      // "" for a plain number or code
  double scale;               // wire value = value × scale
  bool isSigned;              // two's complement on the wire
  double min, max;            // in the value's unit
  double powerUp;             // in the value's unit

  // Whether the value is a whole number (its scale is 1).
  [[nodiscard]] bool isWhole() const { return scale == 1; }
};

// A field both of a row's commands carry with one number.
struct SettingFixedField {
  std::string_view field;
  std::uint64_t number;
};

// One row: a pair of commands and the values they carry, per channel.
struct SettingRow {
  std::string_view prefix;
  unsigned channels;  // 0: hub-wide
  std::string_view channelField;
  std::uint16_t setType, getType;
  std::vector<SettingFixedField> fixed;
  std::vector<SettingValue> values;

  // The channel numbers of the row: {0} for a hub-wide row.
  [[nodiscard]] unsigned channelCount() const { return channels == 0 ? 1 : channels; }
  // The profile key of `value` on `channel`: "motor2.mode", "led.red", "phone_charging".
  [[nodiscard]] std::string key(const SettingValue& value, unsigned channel) const;
};

// Every row of protocol/settings.def, in its order.
const std::vector<SettingRow>& settingRows();

// One value of one channel: a key of a profile.
struct SettingKey {
  const SettingRow* row;
  const SettingValue* value;
  unsigned channel;
  std::string key;
};

// Every key of every row: prefix by prefix in the table's order, within a prefix channel
// by channel ("motor0.mode" ... "motor0.current_d", then "motor1.mode").
const std::vector<SettingKey>& settingKeys();
// The key of that name, or nullptr.
const SettingKey* findSettingKey(std::string_view key);

// A value in its unit as the wire number its field carries (rounded to the field's step).
std::int64_t toWire(const SettingValue& value, double inUnit);
// The number a received field holds, in the value's unit (signed fields taken as two's
// complement of `widthBytes`).
double fromWire(const SettingValue& value, std::uint64_t wire, std::size_t widthBytes);
// The wire number of the power-up value.
std::int64_t powerUpWire(const SettingValue& value);

// The row's Set command for `channel` carrying `wire` (one number per value, in the row's
// order).
std::unique_ptr<NUVPacket> makeSetPacket(const SettingRow& row, unsigned channel,
                                         std::span<const std::int64_t> wire);
// The row's Get command for `channel`.
std::unique_ptr<NUVPacket> makeGetPacket(const SettingRow& row, unsigned channel);
// The values an answer to the row's Get carries, as wire numbers in the row's order
// (signed fields as signed numbers); nothing when the answer is not the Get's answer.
std::optional<std::vector<std::int64_t>> readGetAnswer(const SettingRow& row,
                                                       const NUVPacket& answer);

// Words a wire number in the value's unit: "20000", "0.5", "-1.25".
std::string settingText(const SettingValue& value, std::int64_t wire);

}  // namespace nuv
