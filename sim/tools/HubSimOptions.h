#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sim/HubConfig.h"
#include "sim/HubFaults.h"
#include "sim/MotorChannel.h"

namespace nuv::sim {

// A motor fault on one channel of one hub.
struct MotorFaultOption {
  std::uint8_t hub = 0;
  std::uint8_t motor = 0;
  MotorChannel::Fault fault = MotorChannel::Fault::kNone;
};

// An ADC channel of one hub that reads a fixed value.
struct FixedReadingOption {
  std::uint8_t hub = 0;
  std::uint8_t channel = 0;
  std::uint16_t reading = 0;
};

// What the nuv-hubsim command line asks for.
struct HubSimOptions {
  std::vector<HubConfig> hubs;
  std::string logPath;  // "-" for standard output, empty for none
  std::vector<std::uint8_t> silent;
  std::vector<std::pair<std::uint8_t, std::chrono::milliseconds>> delays;
  std::vector<std::uint8_t> badChecksums;
  std::vector<std::uint8_t> keepSettings;
  std::vector<std::pair<std::uint8_t, Refusal>> refusals;  // hub, what it refuses
  std::vector<MotorFaultOption> motorFaults;
  std::vector<FixedReadingOption> fixedReadings;  // rails and temperatures out of range
  std::vector<std::uint8_t> withoutImu;
  bool noise = false;
  double answerLoss = 0;  // fraction of answers lost
  double collisions = 0;  // chance that an answer collides with the one before
  unsigned seed = 1;
  std::optional<std::chrono::milliseconds> pullCableAfter;
  bool bootLoader = false;  // the USB-attached hub starts in its boot loader
};

// The raw texts of the repeated options, as given.
struct HubSimArguments {
  std::vector<std::string> hubs, versions, i2c, dioInputs, silent, delays, badChecksums, nacks;
  std::vector<std::string> keepSettings;
  std::vector<std::string> deadEncoders, stalledMotors, rails, temperatures, noImu;
  std::string logPath;
  bool noise = false;
  double answerLoss = 0;
  double collisions = 0;
  unsigned seed = 1;
  std::optional<unsigned> pullCableAfterMs;
  bool bootLoader = false;
  // Every hub's HubConfig::keepAliveTimeout; 0 turns the guard off, unset keeps the default.
  std::optional<unsigned> keepAliveTimeoutMs;
};

// The chips --i2c plugs in, for its help: "lumo (distance, 0x29), zent (colour, 0x52), ...".
std::string sensorChipsHelp();

// Turns the texts into options. Without --hub the chain is one hub at 2. A hub's parent
// defaults to 1 for the first hub and 0 for the others. Throws std::invalid_argument
// with a message for the user when a text is malformed or names no configured hub.
HubSimOptions interpretArguments(const HubSimArguments& arguments);

class SimulatedChain;
// Sets the faults of `options` on `chain` (the hubs' configurations are made already).
void applyFaults(SimulatedChain& chain, const HubSimOptions& options);

}  // namespace nuv::sim
