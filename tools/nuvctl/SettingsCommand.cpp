// nuvctl settings: read, save, compare and apply the settings of protocol/settings.def.

#include <algorithm>
#include <iostream>
#include <memory>
#include <sstream>

#include "device/HubSettings.h"
#include "device/SettingsProfile.h"
#include "tools/ExitStatus.h"
#include "tools/nuvctl/Commands.h"
#include "tools/nuvctl/Output.h"

namespace nuv::ctl {
namespace {

enum class Verb { kShow, kSave, kDiff, kApply };

// The command line first fills `words` and `all`; interpret derives the other fields from them,
// and with "all" run adds the hubs that Discovery finds.
struct SettingsRequest {
  std::vector<std::string> words;  // HUBS [VERB FILE]
  bool all = false;                // save: every value, not only those off their power-up
  bool everyHub = false;           // HUBS is "all"
  std::vector<std::uint8_t> hubs;
  Verb verb = Verb::kShow;
  std::string file;
};

// Splits the positional words into hubs, verb and file; throws Failure(kUsage).
void interpret(SettingsRequest& request) {
  // Counts the words that name hubs; after the loop it is the index of the verb, or the number of
  // words when there is none. For "3,4 save x.txt" it ends at 1.
  std::size_t n = 0;
  auto usage = [](const std::string& why) { throw Failure(tools::kUsage, "settings: " + why); };
  for (; n < request.words.size(); ++n) {
    const std::string& word = request.words[n];
    if (word == "save" || word == "diff" || word == "apply") break;
    if (word == "all") {
      request.everyHub = true;
      continue;
    }
    std::stringstream list(word);
    for (std::string item; std::getline(list, item, ',');) {
      // Number of characters stoi consumed. "12x" gives 2 of 3 and is refused; an empty item, as
      // in "1,,2", matches in length but leaves the address at -1, which the range check refuses.
      std::size_t used = 0;
      int address = -1;
      try {
        address = std::stoi(item, &used);
      } catch (const std::exception&) {
        used = 0;
      }
      if (used != item.size() || address < 1 || address > 254) {
        usage("'" + item + "' is not a hub address from 1 to 254, nor 'all'");
      }
      request.hubs.push_back(static_cast<std::uint8_t>(address));
    }
  }
  if (request.hubs.empty() && !request.everyHub) usage("name the hubs (ADDR, ADDR,ADDR or all)");
  // Checked after the loop, so "all 3" and "3 all" are refused alike.
  if (request.everyHub && !request.hubs.empty()) usage("'all' stands alone, without addresses");
  if (n == request.words.size()) {
    // Without a verb the request is a show, which returns before the --all check at the end, so
    // that check is needed here too.
    if (request.all) usage("--all belongs to save");
    return;
  }
  const std::string& verb = request.words[n];
  request.verb = verb == "save" ? Verb::kSave : verb == "diff" ? Verb::kDiff : Verb::kApply;
  // Exactly one word may follow the verb: "3 save a b" has four words where n + 2 is 3. The check
  // also makes the access to words[n + 1] valid.
  if (n + 2 != request.words.size()) usage(verb + " takes one FILE");
  request.file = request.words[n + 1];
  if (request.all && request.verb != Verb::kSave) usage("--all belongs to save");
}

// FILE with {hub} replaced by the address.
std::string fileOf(const std::string& pattern, std::uint8_t hub) {
  std::string file = pattern;
  // Replaces each occurrence, so for hub 7 "h{hub}/p{hub}" becomes "h7/p7". The digits put in
  // can't form a new {hub}, so the loop ends.
  for (auto at = file.find("{hub}"); at != std::string::npos; at = file.find("{hub}")) {
    file.replace(at, 5, std::to_string(hub));
  }
  return file;
}

// `text` padded with spaces to `width` columns (a character of several bytes, such as µ,
// takes one).
std::string cell(const std::string& text, std::size_t width) {
  // Counts the bytes that don't have the form 10xxxxxx, which in UTF-8 continue a character. "µs"
  // has three bytes but counts as two columns, so a width of 6 adds four spaces.
  const auto columns = static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
  // Text that fills or exceeds its column still gets one space, so that it doesn't run into the
  // next column.
  return text + std::string(columns < width ? width - columns : 1, ' ');
}

// Whole values stay integers in the JSON; others are divided by their scale, so a wire value of
// 1500 at scale 1000 becomes 1.5.
nlohmann::ordered_json valueJson(const SettingValue& value, std::int64_t wire) {
  if (value.isWhole()) return wire;
  return static_cast<double>(wire) / value.scale;
}

void printReadings(std::uint8_t hub, const std::vector<SettingReading>& readings, bool json) {
  if (json) {
    // One record per setting, each naming its hub, so the output of several hubs can be told apart
    // without a heading.
    for (const auto& reading : readings) {
      const SettingValue& value = *reading.key->value;
      nlohmann::ordered_json record{{"hub", hub}, {"key", reading.key->key}};
      if (reading.wire) {
        record["value"] = valueJson(value, *reading.wire);
      } else {
        // A null value keeps the key present in the record, and "unknown" says why it could not be
        // read.
        record["value"] = nullptr;
        record["unknown"] = reading.problem;
      }
      record["unit"] = value.unit;
      record["powerUp"] = valueJson(value, powerUpWire(value));
      record["differsFromPowerUp"] = reading.differsFromPowerUp();
      printRecord(record, true);
    }
    return;
  }
  std::cout << "hub " << int{hub} << "\n";
  std::cout << "  " << cell("setting", 22) << cell("value", 14) << cell("unit", 6)
            << cell("power-up", 12) << "state\n";
  for (const auto& reading : readings) {
    const SettingValue& value = *reading.key->value;
    std::string state = reading.differsFromPowerUp() ? "changed" : "";
    // For an unread setting the reason takes the place of the state, since there is no value to
    // call changed.
    if (!reading.wire) state = reading.problem;
    const std::string line =
        "  " + cell(reading.key->key, 22) +
        cell(reading.wire ? settingText(value, *reading.wire) : "unknown", 14) +
        cell(std::string(value.unit), 6) + cell(settingText(value, powerUpWire(value)), 12) + state;
    // Cuts the padding that the last column leaves behind when the state is empty.
    std::cout << line.substr(0, line.find_last_not_of(' ') + 1) << "\n";
  }
  std::cout.flush();
}

std::string wireText(const SettingKey& key, const std::optional<std::int64_t>& wire) {
  return wire ? settingText(*key.value, *wire) : "unknown";
}

// Reads the hub's settings; throws Failure when none could be read (the hub is silent).
std::vector<SettingReading> readOrFail(NUVcomm& comm, std::uint8_t hub) {
  auto readings = readSettings(comm, hub);
  // Only a port that is no longer open throws here. A silent hub comes back as readings without
  // values, which show and save report themselves.
  if (!comm.isOpen()) throw Failure(tools::kSerialFault, "the serial port failed");
  return readings;
}

int show(NUVcomm& comm, std::uint8_t hub, bool json) {
  const auto readings = readOrFail(comm, hub);
  // With nothing read there is no table worth printing, so the problem of the first reading stands
  // for them all.
  if (knownValues(readings).empty()) {
    std::cerr << "nuvctl: hub " << int{hub} << ": nothing read (" << readings.front().problem << ")"
              << std::endl;
    return tools::kFailed;
  }
  printReadings(hub, readings, json);
  // A partly read hub is still printed in full, but the status tells scripts that some values are
  // missing.
  return unknownKeys(readings).empty() ? tools::kOk : tools::kFailed;
}

int save(NUVcomm& comm, std::uint8_t hub, const SettingsRequest& request, bool json) {
  const auto readings = readOrFail(comm, hub);
  const auto unknown = unknownKeys(readings);
  const std::string file = fileOf(request.file, hub);
  // A profile is written whole or not at all: one unread setting is enough to stop before the file
  // is touched, since a gap in it could not be told from a value left out.
  if (!unknown.empty()) {
    const auto first = std::find_if(readings.begin(), readings.end(),
                                    [](const SettingReading& reading) { return !reading.wire; });
    std::cerr << "nuvctl: hub " << int{hub} << ": " << unknown.size()
              << " settings could not be read, nothing saved to " << file
              << "; the first: " << first->key->key << " (" << first->problem << ")" << std::endl;
    return tools::kFailed;
  }
  const SettingWires values = request.all ? knownValues(readings) : chosenValues(readings);
  saveProfile(file, values);
  printRecord({{"hub", hub}, {"saved", file}, {"settings", values.size()}}, json);
  return tools::kOk;
}

int diff(NUVcomm& comm, std::uint8_t hub, const SettingWires& profile, const std::string& file,
         bool json) {
  const auto readings = readOrFail(comm, hub);
  const auto differences = compareSettings(profile, readings);
  for (const auto& difference : differences) {
    printRecord({{"hub", hub},
                 {"key", difference.key->key},
                 {"profile", settingText(*difference.key->value, difference.profile)},
                 {"hubValue", wireText(*difference.key, difference.hub)}},
                json);
  }
  // The summary is printed even with no differences, so a matching hub shows "differences" 0 and
  // gives kOk.
  printRecord({{"hub", hub}, {"profile", file}, {"differences", differences.size()}}, json);
  return differences.empty() ? tools::kOk : tools::kFailed;
}

int apply(NUVcomm& comm, std::uint8_t hub, const SettingWires& profile, const std::string& file,
          bool json) {
  const auto outcomes = applySettings(comm, hub, profile);
  std::size_t taken = 0;
  for (const auto& outcome : outcomes) {
    // Taken values are only counted; a record is printed for each of the others. With 10 outcomes
    // and 8 taken, two records precede a summary of 8 taken and 2 not taken.
    if (outcome.status == SettingOutcome::Status::kTaken) {
      ++taken;
      continue;
    }
    printRecord({{"hub", hub},
                 {"key", outcome.key->key},
                 {"wanted", settingText(*outcome.key->value, outcome.wanted)},
                 {"hubValue", wireText(*outcome.key, outcome.readBack)},
                 {"status", statusText(outcome.status)},
                 {"problem", outcome.problem}},
                json);
  }
  printRecord({{"hub", hub},
               {"profile", file},
               {"settings", outcomes.size()},
               {"taken", taken},
               {"notTaken", outcomes.size() - taken}},
              json);
  // Thrown only after the records and the summary, so that the user still sees what was written
  // before the port failed.
  if (!comm.isOpen()) {
    throw Failure(tools::kSerialFault, "the serial port failed while writing to hub " +
                                           std::to_string(hub) +
                                           ": whether it took the values marked unknown is "
                                           "not known");
  }
  return allTaken(outcomes) ? tools::kOk : tools::kFailed;
}

// Runs one request in stages: interpret the words, load the profiles, open the port, then handle
// the hubs in order. The request is changed on the way, so it is meant to be run once.
int run(const GlobalOptions& options, SettingsRequest& request) {
  interpret(request);
  // Every profile is read and checked before anything goes to a hub.
  std::map<std::string, SettingWires> profiles;
  // Relies on loadFor having run for the hub; `at` throws for a file that was not loaded.
  auto profileFor = [&](std::uint8_t hub) -> const SettingWires& {
    return profiles.at(fileOf(request.file, hub));
  };
  auto loadFor = [&](std::uint8_t hub) {
    const std::string file = fileOf(request.file, hub);
    // Keyed by file name, so without {hub} several hubs share one profile that is read once.
    if (profiles.count(file) == 0) profiles[file] = loadProfile(file);
  };
  const bool readsProfiles = request.verb == Verb::kDiff || request.verb == Verb::kApply;
  // With "all" the addresses are not known yet, so those profiles wait until Discovery has
  // answered.
  if (readsProfiles && !request.everyHub) {
    for (const auto hub : request.hubs) loadFor(hub);
  }
  auto checkSaveFile = [&] {
    // Without {hub} each hub's profile would overwrite the one before. With "all" the list is
    // still empty at the first call, so the check passes and is repeated after Discovery.
    if (request.verb == Verb::kSave && request.hubs.size() > 1 &&
        request.file.find("{hub}") == std::string::npos) {
      throw Failure(tools::kUsage, "settings: saving several hubs needs {hub} in FILE");
    }
  };
  checkSaveFile();

  NUVcomm comm;
  openHubPort(comm, options);
  if (request.everyHub) {
    for (const auto& found : discoverHubs(comm)) request.hubs.push_back(found.address);
    checkSaveFile();
    if (readsProfiles) {
      for (const auto hub : request.hubs) loadFor(hub);
    }
  }
  int status = tools::kOk;
  for (const auto hub : request.hubs) {
    int hubStatus = tools::kOk;
    switch (request.verb) {
      case Verb::kShow:
        hubStatus = show(comm, hub, options.json);
        break;
      case Verb::kSave:
        hubStatus = save(comm, hub, request, options.json);
        break;
      case Verb::kDiff:
        hubStatus = diff(comm, hub, profileFor(hub), fileOf(request.file, hub), options.json);
        break;
      case Verb::kApply:
        hubStatus = apply(comm, hub, profileFor(hub), fileOf(request.file, hub), options.json);
        break;
    }
    // A later success doesn't erase an earlier failure: if hub 4 of 3,4,5 fails, hub 5 is still
    // handled and kFailed is returned. A thrown Failure, by contrast, ends the loop at once.
    if (hubStatus != tools::kOk) status = hubStatus;
  }
  return status;
}

}  // namespace

void addSettingsCommand(CLI::App& app, const GlobalOptions& options, Action& action) {
  // The callback and the Action each hold a share, which keeps the words and flags alive until run
  // uses them.
  auto request = std::make_shared<SettingsRequest>();
  auto* command = app.add_subcommand(
      "settings",
      "Read, save, compare and apply hub settings (docs/settings.md lists them).\n"
      "  settings HUBS              every setting with its unit and power-up value\n"
      "  settings HUBS save FILE    a profile of the values off their power-up value\n"
      "                             (--all: of every value); {hub} in FILE stands for\n"
      "                             the address, and is needed for several hubs\n"
      "  settings HUBS diff FILE    the profile's values the hub does not hold (exit 1)\n"
      "  settings HUBS apply FILE   writes the profile, reads every value back and\n"
      "                             reports those the hub did not take (exit 1)\n"
      "HUBS is ADDR, a list ADDR,ADDR or ADDR ADDR, or all (every hub that answers\n"
      "Discovery). A profile with any error is refused (exit 2) before anything is sent");
  command->add_option("HUBS", request->words, "Hubs, then save/diff/apply and FILE")
      ->required()
      ->type_name("HUBS [save|diff|apply FILE]");
  command->add_flag("--all", request->all, "save: every value, not only the changed ones");
  command->callback([&, request] {
    action = [&options, request] {
      try {
        return run(options, *request);
      } catch (const ProfileError& error) {
        std::cerr << error.what() << std::endl;
        std::cerr << "nuvctl: the profile was refused; nothing was sent" << std::endl;
        return static_cast<int>(tools::kUsage);
      } catch (const std::runtime_error& error) {
        // Rethrown with a bare `throw` to keep the exception's own type, and with it a Failure's
        // exit status. Other runtime errors become a Failure with kFailed and the same text.
        if (dynamic_cast<const Failure*>(&error) || dynamic_cast<const LinkError*>(&error)) throw;
        throw Failure(tools::kFailed, error.what());
      }
    };
  });
}

}  // namespace nuv::ctl
