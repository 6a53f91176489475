/*
 * Reads and writes the settings of one chosen hub at a time and keeps what came back: the
 * readings, the outcome of each written setting and a message for the user. A read or write first
 * chooses the hub, counts itself as pending and submits a job for the hub thread. The job's end
 * lowers the count and fills in the results, unless another hub has been chosen or the hub
 * forgotten since. A stored profile can be compared with the readings at any time, even before
 * there are any.
 */
#include "console/core/SettingsController.h"

#include <algorithm>

#include "console/core/HubSession.h"

namespace nuv::console {

SettingsController::SettingsController(Submit submit, GuiPost toGui, std::function<void()> changed)
    : submit_(std::move(submit)), toGui_(std::move(toGui)), changed_(std::move(changed)) {}

void SettingsController::choose(std::uint8_t address) {
  // Choosing the same hub again keeps its readings and outcomes, so they stay visible while it is
  // read once more.
  if (hub_ == address) return;
  hub_ = address;
  readings_.clear();
  outcomes_.clear();
}

void SettingsController::read(std::uint8_t address) {
  choose(address);
  ++pending_;
  message_ = "Reading the settings of hub " + std::to_string(address) + "…";
  submit_(reportingJob<std::vector<SettingReading>>(
      toGui_, [address](HubSession& session) { return readSettings(*session.commMod, address); },
      [this, address](const JobEnd<std::vector<SettingReading>>& end) {
        readFinished(address, end);
      }));
  changed_();
}

void SettingsController::apply(std::uint8_t address, SettingWires values) {
  choose(address);
  ++pending_;
  // The count has to be taken here, before `values` is moved into the job below.
  message_ = "Writing " + std::to_string(values.size()) + " settings to hub " +
             std::to_string(address) + "…";
  submit_(reportingJob<Applied>(
      toGui_,
      [address, values = std::move(values)](HubSession& session) {
        Applied applied;
        applied.outcomes = applySettings(*session.commMod, address, values);
        // The settings are read after the write so that the readings show what the hub holds, not
        // what was sent to it.
        applied.readings = readSettings(*session.commMod, address);
        return applied;
      },
      [this, address](const JobEnd<Applied>& end) { applyFinished(address, end); }));
  changed_();
}

void SettingsController::readFinished(std::uint8_t address,
                                      const JobEnd<std::vector<SettingReading>>& end) {
  // Lowered before the address check, because a job for a hub no longer chosen has ended too.
  --pending_;
  if (hub_ != address) return;
  const std::string hub = "hub " + std::to_string(address);
  if (!end.result) {
    message_ = "The settings of " + hub + " were not read: " + end.failure;
    // The entries stay and only their values go, so the settings remain listed as unknown.
    for (auto& reading : readings_) reading.wire.reset();
  } else {
    readings_ = *end.result;
    const auto unknown = unknownKeys(readings_);
    // The message quotes the problem of the first reading without a value. Using find_if's result
    // unchecked relies on there being such a reading whenever unknownKeys() is not empty.
    message_ = unknown.empty()
                   ? "Read every setting of " + hub
                   : std::to_string(unknown.size()) + " settings of " + hub + " unknown: " +
                         std::find_if(readings_.begin(), readings_.end(), [](const auto& r) {
                           return !r.wire;
                         })->problem;
  }
  changed_();
}

void SettingsController::applyFinished(std::uint8_t address, const JobEnd<Applied>& end) {
  --pending_;
  if (hub_ != address) return;
  const std::string hub = "hub " + std::to_string(address);
  if (!end.result) {
    message_ = "Writing to " + hub + " did not finish (" + end.failure +
               "): what the hub holds is unknown";
    // The job may have stopped after writing some of the settings, so the earlier values no longer
    // tell what the hub holds.
    for (auto& reading : readings_) reading.wire.reset();
    changed_();
    return;
  }
  std::size_t taken = 0;
  for (const auto& outcome : end.result->outcomes) {
    // Outcomes add up over several writes: a setting written again gets its new outcome, the
    // others keep theirs.
    outcomes_.insert_or_assign(outcome.key->key, outcome);
    if (outcome.status == SettingOutcome::Status::kTaken) ++taken;
  }
  readings_ = end.result->readings;
  const std::size_t written = end.result->outcomes.size();
  // With 12 settings written and 10 taken this reads "did not take 2 of 12 settings".
  message_ = taken == written ? hub + " took all " + std::to_string(written) + " settings"
                              : hub + " did not take " + std::to_string(written - taken) + " of " +
                                    std::to_string(written) + " settings";
  changed_();
}

void SettingsController::forget(const std::string& why) {
  readings_.clear();
  outcomes_.clear();
  // With no hub chosen, the ends of jobs still running match no address and only lower the pending
  // count.
  hub_.reset();
  message_ = why;
  changed_();
}

const SettingOutcome* SettingsController::outcome(const std::string& key) const {
  const auto found = outcomes_.find(key);
  return found == outcomes_.end() ? nullptr : &found->second;
}

std::vector<SettingDifference> SettingsController::differences(const SettingWires& profile) const {
  // With nothing read, each known setting in the profile counts as a difference without a hub
  // value, and profile keys that settingKeys() does not list are left out.
  if (readings_.empty()) {
    std::vector<SettingDifference> all;
    for (const SettingKey& key : settingKeys()) {
      if (const auto value = profile.find(key.key); value != profile.end()) {
        all.push_back({&key, value->second, std::nullopt});
      }
    }
    return all;
  }
  return compareSettings(profile, readings_);
}

}  // namespace nuv::console
