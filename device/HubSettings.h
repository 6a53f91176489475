#pragma once

// Reads and writes a hub's settings, row by row of protocol/settings.def. Values travel
// as wire numbers (SettingsTable.h converts them to their units), so a value compares
// with what the hub holds exactly.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "link/NUVcomm.h"
#include "protocol/SettingsTable.h"

namespace nuv {

// Wire numbers by profile key.
using SettingWires = std::map<std::string, std::int64_t>;

// One value as read from a hub: its wire number, or why it is unknown.
struct SettingReading {
  const SettingKey* key;
  std::optional<std::int64_t> wire;
  std::string problem;     // empty when read
  bool cancelled = false;  // an emergency stop cut the read short

  [[nodiscard]] bool differsFromPowerUp() const {
    return wire && *wire != powerUpWire(*key->value);
  }
};

// Every value of the table from the hub at `address`, in the order of settingKeys(): one Get per
// row and channel. A Get without its answer leaves that row's values unknown with the
// reason; the others are still read.
std::vector<SettingReading> readSettings(NUVcomm& comm, std::uint8_t address);
// The values read, by key (the unknown ones left out).
SettingWires knownValues(const std::vector<SettingReading>& readings);
// The keys left unknown, in the order of settingKeys().
std::vector<std::string> unknownKeys(const std::vector<SettingReading>& readings);

// What became of one value written.
struct SettingOutcome {
  enum class Status {
    kTaken,     // read back as written
    kRefused,   // the hub answered the Set with NACK
    kNotTaken,  // the hub acknowledged the Set but reads back another value
    kUnknown,   // no answer to the Set or to the read-back: nothing is known
  };
  const SettingKey* key;
  std::int64_t wanted;
  std::optional<std::int64_t> readBack;
  Status status;
  std::string problem;  // what went wrong, for every status but kTaken
};

// Writes `wanted` (keys of settingKeys()) to the hub at `address`, one Set per row and
// channel; a row's values that `wanted` leaves out are read from the hub first and sent
// as they are. Then reads every row written back. Outcomes in the order of settingKeys().
std::vector<SettingOutcome> applySettings(NUVcomm& comm, std::uint8_t address,
                                          const SettingWires& wanted);
// Whether every outcome is kTaken.
bool allTaken(const std::vector<SettingOutcome>& outcomes);

// One value in which a profile and a hub differ.
struct SettingDifference {
  const SettingKey* key;
  std::int64_t profile;
  std::optional<std::int64_t> hub;  // nothing: the hub's value is unknown
};

// The keys of `profile` whose values the readings do not match, in the readings' order.
std::vector<SettingDifference> compareSettings(const SettingWires& profile,
                                               const std::vector<SettingReading>& readings);

// "taken", "refused", "not taken", "unknown".
std::string statusText(SettingOutcome::Status status);

}  // namespace nuv
