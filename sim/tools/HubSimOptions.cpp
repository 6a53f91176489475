/*
 * Turns the command line's option texts into a checked HubSimOptions, and later puts the faults it
 * holds onto a chain. The hubs are parsed first, since the options that name a hub look its
 * address up among them. Some of these options then change the hub's configuration in place, while
 * others record its address in a list of their own. A bad text ends in reject, whose exception
 * leaves no partial result. applyFaults works from those lists and does not touch the
 * configurations.
 */
#include "sim/tools/HubSimOptions.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <stdexcept>
#include <string_view>

#include "protocol/ADCChannel.h"
#include "protocol/Registry.h"
#include "sim/SimulatedChain.h"

namespace nuv::sim {
namespace {

// Being noreturn, it lets callers such as railChannel end without a return value. A bad rail
// reads: --rail 2:12v=5000: the rail is 5v or battery.
[[noreturn]] void reject(std::string_view option, std::string_view text, std::string_view why) {
  throw std::invalid_argument("--" + std::string(option) + " " + std::string(text) + ": " +
                              std::string(why));
}

// Reads text, one piece of whole, which is passed along only for the error message. The result
// never exceeds max, so callers may narrow it: a limit of 255 fits a std::uint8_t.
unsigned parseNumber(std::string_view option, std::string_view whole, std::string_view text,
                     unsigned max) {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops quietly at the first non-digit, so 12x yields 12 and only the comparison of
  // end with the end of the text catches it. Signs and leading spaces are refused too.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value > max) {
    reject(option, whole,
           "'" + std::string(text) + "' is not a number from 0 to " + std::to_string(max));
  }
  return value;
}

// Splits "left<separator>right"; the separator must be there.
std::pair<std::string_view, std::string_view> split(std::string_view option, std::string_view text,
                                                    char separator) {
  // The first separator counts: 2:1:3 becomes 2 and 1:3. Both halves are views into text, which
  // must outlive them.
  const auto at = text.find(separator);
  if (at == std::string_view::npos) {
    reject(option, text, std::string("expected '") + separator + "'");
  }
  return {text.substr(0, at), text.substr(at + 1)};
}

// The reference points into hubs, so it holds only until the vector grows.
HubConfig& hubNamed(std::vector<HubConfig>& hubs, std::string_view option, std::string_view whole,
                    std::string_view addressText) {
  const auto address = parseNumber(option, whole, addressText, 255);
  const auto it = std::find_if(hubs.begin(), hubs.end(),
                               [address](const HubConfig& hub) { return hub.address == address; });
  if (it == hubs.end()) reject(option, whole, "no hub at address " + std::to_string(address));
  return *it;
}

std::vector<HubConfig> parseHubs(const std::vector<std::string>& texts) {
  std::vector<HubConfig> hubs;
  for (const auto& text : texts) {
    HubConfig hub;
    const auto colon = text.find(':');
    // Without a colon, colon is npos and substr takes the whole text.
    const std::string_view addressText = std::string_view(text).substr(0, colon);
    hub.address = static_cast<std::uint8_t>(parseNumber("hub", text, addressText, 255));
    if (hub.address == 0 || hub.address == 255) reject("hub", text, "addresses run from 1 to 254");
    // The first hub is told by the list still being empty: texts 3 and 4:3 give hub 3 parent 1 and
    // hub 4 parent 3.
    hub.parent = hubs.empty() ? 1 : 0;
    if (colon != std::string::npos) {
      hub.parent = static_cast<std::uint8_t>(
          parseNumber("hub", text, std::string_view(text).substr(colon + 1), 255));
    }
    // Unique addresses make the first match in hubNamed the only one.
    for (const auto& earlier : hubs) {
      if (earlier.address == hub.address) reject("hub", text, "address given twice");
    }
    hubs.push_back(hub);
  }
  if (hubs.empty()) hubs.push_back(HubConfig{});
  return hubs;
}

std::uint8_t configuredAddress(std::vector<HubConfig>& hubs, std::string_view option,
                               std::string_view text) {
  return hubNamed(hubs, option, text, text).address;
}

// "ADDR:CH", a motor channel of a configured hub.
MotorFaultOption motorFault(std::vector<HubConfig>& hubs, std::string_view option,
                            std::string_view text, MotorChannel::Fault fault) {
  const auto [address, channelText] = split(option, text, ':');
  const auto channel = static_cast<std::uint8_t>(parseNumber(option, text, channelText, 3));
  return {hubNamed(hubs, option, text, address).address, channel, fault};
}

// "ADDR:MESSAGE[:FIELD=VALUE][:from=N]": what one hub refuses.
std::pair<std::uint8_t, Refusal> refusal(std::vector<HubConfig>& hubs, std::string_view text) {
  // For 3:MSG:F=1:from=2 this leaves MSG:F=1:from=2 as the rule. The loop below then takes F=1 and
  // from=2 in turn, cutting each off the front of rest.
  const auto [address, rule] = split("nack", text, ':');
  const auto hub = hubNamed(hubs, "nack", text, address).address;
  const auto colon = rule.find(':');
  const std::string_view message = rule.substr(0, colon);
  const auto type = findTypeByName(message);
  if (!type) reject("nack", text, "no message called '" + std::string(message) + "'");
  Refusal refusal;
  refusal.type = *type;
  std::string_view rest = colon == std::string_view::npos ? "" : rule.substr(colon + 1);
  while (!rest.empty()) {
    const auto end = rest.find(':');
    const auto [name, valueText] = split("nack", rest.substr(0, end), '=');
    rest = end == std::string_view::npos ? "" : rest.substr(end + 1);
    // Tested before the fields are looked up, so from is taken as the count even if a message had
    // a field of that name.
    if (name == "from") {
      refusal.fromNth = parseNumber("nack", text, valueText, 1000000);
      if (refusal.fromNth == 0) reject("nack", text, "the count starts at from=1");
      continue;
    }
    const auto packet = findRow(*type)->makePacket();
    const NUVBytes* field = packet->payloadRecord().find(name);
    if (field == nullptr) {
      reject("nack", text, std::string(message) + " has no field '" + std::string(name) + "'");
    }
    // One byte allows 255 and two allow 65535. From four bytes on the limit is fixed at 32 bits,
    // since shifting a 32-bit unsigned by 32 is undefined.
    const auto widest = field->numBytes() >= 4 ? 0xFFFFFFFFu : (1u << (8 * field->numBytes())) - 1;
    // The refusal keeps one field, so a later FIELD=VALUE replaces an earlier one.
    refusal.field = std::string(name);
    refusal.value = parseNumber("nack", text, valueText, widest);
  }
  return {hub, refusal};
}

// The monitor channel of a rail named on the command line.
std::uint8_t railChannel(std::string_view text, std::string_view rail) {
  if (rail == "5v") return ADC_5VMonitor;
  if (rail == "battery") return ADC_BatteryMonitor;
  reject("rail", text, "the rail is 5v or battery");
}

// "lumo, zent or kiro".
std::string sensorChoices() {
  std::string choices;
  for (std::size_t k = 0; k < kSensors.size(); ++k) {
    // Of three names the second gets a comma before it and the last gets "or".
    if (k != 0) choices += k + 1 == kSensors.size() ? " or " : ", ";
    choices += kSensors[k].name;
  }
  return choices;
}

}  // namespace

std::string sensorChipsHelp() {
  std::string help;
  for (const auto& sensor : kSensors) {
    char address[8];
    std::snprintf(address, sizeof address, "0x%02x", sensor.chipAddress);
    if (!help.empty()) help += ", ";
    help += std::string(sensor.name) + " (" + std::string(sensor.what) + ", " + address + ")";
  }
  return help;
}

HubSimOptions interpretArguments(const HubSimArguments& arguments) {
  HubSimOptions options;
  options.hubs = parseHubs(arguments.hubs);
  auto& hubs = options.hubs;

  for (const auto& text : arguments.versions) {
    // Only the first = splits, so 2=a=b gives hub 2 the version a=b.
    const auto [address, version] = split("version", text, '=');
    if (version.size() > HubConfig::kMaxVersionLength) {
      reject("version", text,
             "longer than " + std::to_string(HubConfig::kMaxVersionLength) + " characters");
    }
    hubNamed(hubs, "version", text, address).version = std::string(version);
  }
  for (const auto& text : arguments.i2c) {
    // 2:1=zent is cut at = into 2:1 and zent, then at the colon into hub 2 and bus 1.
    const auto [place, chipText] = split("i2c", text, '=');
    const auto [address, busText] = split("i2c", place, ':');
    const auto kind = chipKindFromName(chipText);
    // An IMU is a known kind but cannot be plugged in here. The test for an unknown name comes
    // first, so kind is read only when it holds a value.
    if (!kind || *kind == ChipKind::Imu) reject("i2c", text, "the chip is " + sensorChoices());
    const auto bus = static_cast<std::uint8_t>(parseNumber("i2c", text, busText, 3));
    hubNamed(hubs, "i2c", text, address).chips.push_back({bus, *kind});
  }
  for (const auto& text : arguments.dioInputs) {
    const auto [place, levelText] = split("dio-input", text, '=');
    const auto [address, pinText] = split("dio-input", place, ':');
    const unsigned pin = parseNumber("dio-input", text, pinText, 7);
    const unsigned level = parseNumber("dio-input", text, levelText, 1);
    HubConfig& hub = hubNamed(hubs, "dio-input", text, address);
    const unsigned bit = 1u << pin;
    // Other pins keep their levels. For pin 3 the bit is 8: level 1 turns 0x00 into 0x08, level 0
    // turns 0xFF into 0xF7.
    hub.inputLevels =
        static_cast<std::uint8_t>(level != 0 ? (hub.inputLevels | bit) : (hub.inputLevels & ~bit));
  }
  for (const auto& text : arguments.silent) {
    options.silent.push_back(configuredAddress(hubs, "silent", text));
  }
  for (const auto& text : arguments.badChecksums) {
    options.badChecksums.push_back(configuredAddress(hubs, "bad-checksum", text));
  }
  for (const auto& text : arguments.keepSettings) {
    options.keepSettings.push_back(configuredAddress(hubs, "keep-settings", text));
  }
  for (const auto& text : arguments.delays) {
    const auto [address, msText] = split("delay", text, '=');
    const auto ms = parseNumber("delay", text, msText, 600000);
    options.delays.emplace_back(hubNamed(hubs, "delay", text, address).address,
                                std::chrono::milliseconds(ms));
  }
  for (const auto& text : arguments.nacks) options.refusals.push_back(refusal(hubs, text));
  // Dead encoders go in before stalls, and applyFaults keeps that order when one channel has both.
  for (const auto& text : arguments.deadEncoders) {
    options.motorFaults.push_back(
        motorFault(hubs, "dead-encoder", text, MotorChannel::Fault::kDeadEncoder));
  }
  for (const auto& text : arguments.stalledMotors) {
    options.motorFaults.push_back(
        motorFault(hubs, "stalled-motor", text, MotorChannel::Fault::kStalled));
  }
  for (const auto& text : arguments.rails) {
    const auto [place, millivoltText] = split("rail", text, '=');
    const auto [address, rail] = split("rail", place, ':');
    // 2:battery=12000 becomes hub 2, ADC_BatteryMonitor and reading 12000. The limit of 65535 is
    // what the 16-bit reading can hold.
    const auto channel = railChannel(text, rail);
    const auto millivolts = parseNumber("rail", text, millivoltText, 65535);
    options.fixedReadings.push_back({hubNamed(hubs, "rail", text, address).address, channel,
                                     static_cast<std::uint16_t>(millivolts)});
  }
  for (const auto& text : arguments.temperatures) {
    const auto [address, degreesText] = split("temperature", text, '=');
    const auto degrees = parseNumber("temperature", text, degreesText, 65535);
    options.fixedReadings.push_back({hubNamed(hubs, "temperature", text, address).address,
                                     ADC_CPUTemp, static_cast<std::uint16_t>(degrees)});
  }
  for (const auto& text : arguments.noImu) {
    options.withoutImu.push_back(configuredAddress(hubs, "no-imu", text));
  }
  options.logPath = arguments.logPath;
  options.noise = arguments.noise;
  for (const auto& [option, value] :
       {std::pair{"lose", arguments.answerLoss}, std::pair{"collide", arguments.collisions}}) {
    // Written as a negated range so that NaN, which fails both comparisons, is refused as well.
    if (!(value >= 0 && value <= 1)) {
      reject(option, std::to_string(value), "a fraction from 0 to 1 is expected");
    }
  }
  options.answerLoss = arguments.answerLoss;
  options.collisions = arguments.collisions;
  options.seed = arguments.seed;
  if (arguments.pullCableAfterMs) {
    options.pullCableAfter = std::chrono::milliseconds(*arguments.pullCableAfterMs);
  }
  options.bootLoader = arguments.bootLoader;
  // The outer test asks whether the option was given at all; the inner one maps 0 to an empty
  // timeout.
  if (const auto timeout = arguments.keepAliveTimeoutMs) {
    for (auto& hub : hubs) {
      hub.keepAliveTimeout =
          *timeout == 0 ? std::nullopt : std::optional(std::chrono::milliseconds(*timeout));
    }
  }
  return options;
}

// Entries in the lists only switch faults on, while noise, loss and collisions are set on every
// call, defaults included. The seed, log path, cable pull and boot loader are not applied here.
void applyFaults(SimulatedChain& chain, const HubSimOptions& options) {
  for (const auto address : options.silent) chain.setSilent(address, true);
  for (const auto& [address, delay] : options.delays) chain.setAnswerDelay(address, delay);
  for (const auto address : options.badChecksums) chain.setCorruptChecksums(address, true);
  for (const auto address : options.keepSettings) chain.setKeepsSettings(address, true);
  for (const auto& [address, refusal] : options.refusals) chain.addRefusal(address, refusal);
  for (const auto& motor : options.motorFaults)
    chain.setMotorFault(motor.hub, motor.motor, motor.fault);
  for (const auto& fixed : options.fixedReadings) {
    chain.setFixedReading(fixed.hub, fixed.channel, fixed.reading);
  }
  for (const auto address : options.withoutImu) chain.removeImu(address);
  chain.setNoiseBetweenPackets(options.noise);
  chain.setAnswerLoss(options.answerLoss);
  chain.setCollisions(options.collisions);
}

}  // namespace nuv::sim
