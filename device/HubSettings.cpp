/*
 * Reads, writes and compares a hub's settings by way of a table in which one row, per channel, is
 * one Get or Set packet carrying one or more values, each with a key of its own. Reading and
 * applying each use one HubExchanges for the whole run, which stops sending after the first
 * exchange that shows the hub out of reach. Applying goes row by row: fill in the values not asked
 * for, send the Set, then read the row back. The remaining functions work on the results alone and
 * send nothing.
 */
#include "device/HubSettings.h"

#include <algorithm>

#include "protocol/NUVmessages.h"

namespace nuv {
namespace {

// What the exchange brought instead of the answer wanted, e.g. "no answer".
std::string problemOf(const ExchangeResult& result, const NUVPacket& request,
                      std::uint8_t address) {
  const std::string what = describeRequest(request, address) + ": ";
  switch (result.kind()) {
    case ExchangeResult::Kind::Silence:
      return what + "no answer";
    case ExchangeResult::Kind::SerialFault:
      return what + "serial fault (" + result.serialFaultReason() + ")";
    case ExchangeResult::Kind::Cancelled:
      return what + "cut short";
    default:
      break;
  }
  // From here on a packet did arrive, only not the one wanted; a NACK is worded apart because the
  // hub understood and declined.
  if (result.as<NACK>() != nullptr) return what + "refused (NACK)";
  const NUVPacket* packet = result.packet();
  return what + "answered with " + std::string(packet ? packet->name() : "nothing");
}

// Whether the hub can be asked anything more: it answered so far and the port is open.
bool unreachable(const ExchangeResult& result) {
  // True for silence, a serial fault or a cancelled exchange. A NACK or any other packet gives
  // false, so the rows after it are still tried.
  return result.isSilence() || result.isSerialFault() || result.isCancelled();
}

// One row's values for one channel, in the order of the row's `values`. Either `wire` is set and
// `problem` is empty, or `wire` is empty and `problem` says why.
struct RowRead {
  std::optional<std::vector<std::int64_t>> wire;
  std::string problem;
  bool cancelled = false;
};

// The rows' exchanges with one hub. Once the hub met an exchange with silence (or the port
// failed), the rest are not tried: each would wait out its retransmissions in vain.
class HubExchanges {
 public:
  HubExchanges(NUVcomm& comm, std::uint8_t address) : comm_(comm), address_(address) {}

  // The exchange's result, or nothing when the hub was given up. `problem` words what it
  // brought for the caller to use if the result is not the answer wanted.
  std::optional<ExchangeResult> send(NUVPacket& request, std::string& problem) {
    // The text doubles as the flag: once it is set nothing more is sent, and every later row
    // reports the first failure, as in "given up, since ...: no answer".
    if (!gaveUp_.empty()) {
      problem = gaveUp_;
      return std::nullopt;
    }
    ExchangeResult result = comm_.sendAndReceive(request, address_);
    problem = problemOf(result, request, address_);
    if (unreachable(result)) gaveUp_ = "given up, since " + problem;
    if (result.isCancelled()) cancelled_ = true;
    return result;
  }

  RowRead read(const SettingRow& row, unsigned channel) {
    auto request = makeGetPacket(row, channel);
    RowRead read;
    const auto result = send(*request, read.problem);
    // Taken after send(), which may just have set it. It stays set for the run, so the rows
    // skipped after a cancelled exchange count as cancelled too.
    read.cancelled = cancelled_;
    if (!result) return read;
    // When the packet is not a usable answer to this row, `wire` stays empty and the problem
    // worded by send() stands.
    if (result->packet() != nullptr) read.wire = readGetAnswer(row, *result->packet());
    if (read.wire) read.problem.clear();
    return read;
  }

 private:
  NUVcomm& comm_;
  std::uint8_t address_;
  std::string gaveUp_;
  bool cancelled_ = false;
};

// The position of a row's key among the table's keys.
std::size_t keyIndex(const SettingRow& row, const SettingValue& value, unsigned channel) {
  // Matches by address, so `row` and `value` must be the table's own objects; a copy would match
  // no key and give an index past the end.
  const auto& keys = settingKeys();
  const auto found = std::find_if(keys.begin(), keys.end(), [&](const SettingKey& key) {
    return key.row == &row && key.value == &value && key.channel == channel;
  });
  return static_cast<std::size_t>(found - keys.begin());
}

}  // namespace

std::vector<SettingReading> readSettings(NUVcomm& comm, std::uint8_t address) {
  HubExchanges hub(comm, address);
  // Sized in advance and filled by key position, so the readings come out in the order of
  // settingKeys() whatever order the rows are read in.
  std::vector<SettingReading> readings(settingKeys().size());
  for (const SettingRow& row : settingRows()) {
    for (unsigned channel = 0; channel < row.channelCount(); ++channel) {
      // One exchange serves all values of the row: they are all known or all share one problem.
      const RowRead read = hub.read(row, channel);
      for (std::size_t n = 0; n < row.values.size(); ++n) {
        const std::size_t at = keyIndex(row, row.values[n], channel);
        const SettingKey& key = settingKeys()[at];
        if (read.wire) {
          readings[at] = {&key, (*read.wire)[n], {}};
        } else {
          readings[at] = {&key, std::nullopt, read.problem, read.cancelled};
        }
      }
    }
  }
  return readings;
}

SettingWires knownValues(const std::vector<SettingReading>& readings) {
  SettingWires values;
  for (const auto& reading : readings) {
    // Unread keys are left out, not entered as zero, so a missing key means the value is unknown.
    if (reading.wire) values[reading.key->key] = *reading.wire;
  }
  return values;
}

std::vector<std::string> unknownKeys(const std::vector<SettingReading>& readings) {
  std::vector<std::string> keys;
  for (const auto& reading : readings) {
    if (!reading.wire) keys.push_back(reading.key->key);
  }
  return keys;
}

// Gives one outcome for each table key that `wanted` names; rows with no named key cost no
// exchange.
std::vector<SettingOutcome> applySettings(NUVcomm& comm, std::uint8_t address,
                                          const SettingWires& wanted) {
  HubExchanges hub(comm, address);
  std::vector<SettingOutcome> outcomes;
  for (const SettingRow& row : settingRows()) {
    for (unsigned channel = 0; channel < row.channelCount(); ++channel) {
      // The row's keys that `wanted` names, with their outcomes' places.
      std::vector<std::pair<std::size_t, std::size_t>> named;  // value index, outcome index
      for (std::size_t n = 0; n < row.values.size(); ++n) {
        const SettingKey& key = settingKeys()[keyIndex(row, row.values[n], channel)];
        const auto value = wanted.find(key.key);
        if (value == wanted.end()) continue;
        // Places are kept as indices because `outcomes` still grows, which may move its elements.
        named.emplace_back(n, outcomes.size());
        outcomes.push_back(
            {&key, value->second, std::nullopt, SettingOutcome::Status::kUnknown, {}});
      }
      if (named.empty()) continue;
      auto settle = [&](SettingOutcome::Status status, const std::string& problem) {
        for (const auto& [n, at] : named) {
          outcomes[at].status = status;
          outcomes[at].problem = problem;
        }
      };

      std::vector<std::int64_t> wire(row.values.size());
      // A Set carries the whole row. If only one of three values is named, the other two are read
      // first and sent back unchanged; without that read they would go out as zero. A row named in
      // full needs no read.
      if (named.size() < row.values.size()) {
        const RowRead current = hub.read(row, channel);
        if (!current.wire) {
          settle(SettingOutcome::Status::kUnknown,
                 "not sent: the row's other values could not be read (" + current.problem + ")");
          continue;
        }
        wire = *current.wire;
      }
      for (const auto& [n, at] : named) wire[n] = outcomes[at].wanted;

      auto request = makeSetPacket(row, channel, wire);
      std::string problem;
      const auto result = hub.send(*request, problem);
      if (result && result->as<NACK>() != nullptr) {
        settle(SettingOutcome::Status::kRefused, problem);
        continue;
      }
      // Without an ACK it is not known whether the hub took the values, so the outcome is unknown,
      // not refused. Rows skipped after the hub was given up also end here, with that reason.
      if (!result || result->as<ACK>() == nullptr) {
        settle(SettingOutcome::Status::kUnknown, problem);
        continue;
      }

      // An ACK alone does not count as taken; the value read back decides. If 5 was wanted and 4
      // comes back, the outcome is kNotTaken with `readBack` 4.
      const RowRead back = hub.read(row, channel);
      if (!back.wire) {
        settle(SettingOutcome::Status::kUnknown, "no read-back: " + back.problem);
        continue;
      }
      for (const auto& [n, at] : named) {
        SettingOutcome& outcome = outcomes[at];
        outcome.readBack = (*back.wire)[n];
        if (*outcome.readBack == outcome.wanted) {
          outcome.status = SettingOutcome::Status::kTaken;
        } else {
          outcome.status = SettingOutcome::Status::kNotTaken;
          outcome.problem = "acknowledged, but the hub reads back " +
                            settingText(*outcome.key->value, *outcome.readBack);
        }
      }
    }
  }
  // Compares the pointers into settingKeys(), not the key texts, since the outcomes were gathered
  // by row and channel.
  std::sort(outcomes.begin(), outcomes.end(),
            [](const SettingOutcome& a, const SettingOutcome& b) { return a.key < b.key; });
  return outcomes;
}

// True for an empty list as well, as when `wanted` named no key of the table.
bool allTaken(const std::vector<SettingOutcome>& outcomes) {
  return std::all_of(outcomes.begin(), outcomes.end(), [](const SettingOutcome& outcome) {
    return outcome.status == SettingOutcome::Status::kTaken;
  });
}

std::vector<SettingDifference> compareSettings(const SettingWires& profile,
                                               const std::vector<SettingReading>& readings) {
  std::vector<SettingDifference> differences;
  for (const auto& reading : readings) {
    const auto wanted = profile.find(reading.key->key);
    if (wanted == profile.end()) continue;
    // A value that could not be read counts as a difference, with its actual value left empty;
    // keys the profile does not name were skipped above.
    if (reading.wire && *reading.wire == wanted->second) continue;
    differences.push_back({reading.key, wanted->second, reading.wire});
  }
  return differences;
}

std::string statusText(SettingOutcome::Status status) {
  switch (status) {
    case SettingOutcome::Status::kTaken:
      return "taken";
    case SettingOutcome::Status::kRefused:
      return "refused";
    case SettingOutcome::Status::kNotTaken:
      return "not taken";
    case SettingOutcome::Status::kUnknown:
      break;
  }
  return "unknown";
}

}  // namespace nuv
