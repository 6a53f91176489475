#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "console/core/HubJob.h"
#include "device/HubSettings.h"

namespace nuv::console {

// What the Settings view shows of one hub's settings, without widgets: the values read from
// the hub, and what became of each value written (confirmed by read-back, refused, not
// taken). Reads and writes run on the hub thread as commands; their ends come back on the
// GUI thread, which then hears `changed`.
class SettingsController {
 public:
  using Submit = std::function<void(HubRunner::Work)>;

  SettingsController(Submit submit, GuiPost toGui, std::function<void()> changed);

  // Reads every setting of the hub at `address`.
  void read(std::uint8_t address);
  // Writes `values` (wire numbers by key) to the hub at `address`, reads them back, then
  // reads every setting again.
  void apply(std::uint8_t address, SettingWires values);

  // What was read may no longer be true (`why`: the hubs were found again, a hub was
  // flashed): the values are dropped until the next read.
  void forget(const std::string& why);

  [[nodiscard]] std::optional<std::uint8_t> hub() const { return hub_; }
  [[nodiscard]] const std::vector<SettingReading>& readings() const { return readings_; }
  // The outcome of the last write of a key since the hub was chosen, if any.
  [[nodiscard]] const SettingOutcome* outcome(const std::string& key) const;
  // Whether a read or a write is under way.
  [[nodiscard]] bool busy() const { return pending_ > 0; }
  // What the last read or write came to, for the view's status line.
  [[nodiscard]] const std::string& message() const { return message_; }
  // The profile's values that differ from the last readings (all of them before a read).
  [[nodiscard]] std::vector<SettingDifference> differences(const SettingWires& profile) const;

 private:
  struct Applied {
    std::vector<SettingOutcome> outcomes;
    std::vector<SettingReading> readings;
  };
  void choose(std::uint8_t address);
  void readFinished(std::uint8_t address, const JobEnd<std::vector<SettingReading>>& end);
  void applyFinished(std::uint8_t address, const JobEnd<Applied>& end);

  Submit submit_;
  GuiPost toGui_;
  std::function<void()> changed_;
  std::optional<std::uint8_t> hub_;
  std::vector<SettingReading> readings_;
  std::map<std::string, SettingOutcome> outcomes_;
  int pending_ = 0;
  std::string message_;
};

}  // namespace nuv::console
