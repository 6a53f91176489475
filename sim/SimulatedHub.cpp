/*
 * Turns one hub's state and a clock value into answers to packets. Construction checks the
 * configuration and then pushes the power-up settings through the same command table that serves
 * requests, so both use the same handlers. Each request first brings motors and the keep-alive
 * guard up to its own time, then is refused, acknowledged without effect or run by its handler,
 * and the answer's header is filled last. Simulated time moves only through the `now` the caller
 * passes in.
 */
#include "sim/SimulatedHub.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>

#include "protocol/NUVmessages.h"
#include "protocol/SettingsTable.h"
#include "sim/CommandHelpers.h"
#include "sim/CommandTable.h"

namespace nuv::sim {
namespace {

bool setsASetting(const NUVPacket& request) {
  const auto& rows = settingRows();
  return std::any_of(rows.begin(), rows.end(),
                     [&](const SettingRow& row) { return row.setType == request.type(); });
}

}  // namespace

SimulatedHub::SimulatedHub(const HubConfig& config) {
  if (config.address == 0 || config.address == 255) {
    throw std::invalid_argument("hub address " + std::to_string(config.address) +
                                " is not between 1 and 254");
  }
  if (config.version.size() > HubConfig::kMaxVersionLength) {
    throw std::invalid_argument("version text longer than " +
                                std::to_string(HubConfig::kMaxVersionLength) + " characters");
  }
  state_.module.address = config.address;
  state_.module.parent = config.parent;
  state_.module.version = config.version;
  if (config.keepAliveTimeout) {
    keepAliveTimeout_ = std::chrono::duration<double>(*config.keepAliveTimeout).count();
  }
  powerUpSettings();
  attachChip(kImuBus, ChipKind::Imu);
  for (const auto& chip : config.chips) attachChip(chip.bus, chip.kind);
  // Bit n is the level of pin n: 0b101 sets pins 0 and 2 high and the rest low.
  for (std::uint8_t pin = 0; pin < kPinCount; ++pin) {
    setInputLevel(pin, ((config.inputLevels >> pin) & 1) != 0);
  }
}

void SimulatedHub::powerUpSettings() {
  const auto& table = commandTable();
  CommandContext context{state_, 0};
  for (const SettingRow& row : settingRows()) {
    std::vector<std::int64_t> wire;
    for (const SettingValue& value : row.values) wire.push_back(powerUpWire(value));
    for (unsigned channel = 0; channel < row.channelCount(); ++channel) {
      const auto request = makeSetPacket(row, channel, wire);
      const auto answer = table.at(request->type())(context, *request);
      // Anything but an ACK means the settings table and the command handlers disagree, so
      // construction fails instead of leaving a setting unset.
      if (dynamic_cast<const ACK*>(answer.get()) == nullptr) {
        throw std::logic_error("the simulated hub refuses the power-up value of " +
                               row.key(row.values.front(), channel));
      }
    }
  }
}

// Reuses the existing state_; injected faults, their match counts and nextMsgNum_ carry on across
// the restart.
void SimulatedHub::restart() {
  state_.disableOutputs();
  powerUpSettings();
}

void SimulatedHub::attachChip(std::uint8_t bus, ChipKind kind) {
  if (bus >= kI2CBusCount) {
    throw std::invalid_argument("I2C bus " + std::to_string(bus) + " does not exist");
  }
  state_.i2c[bus].attach(chipAddress(kind), makeChip(kind));
}

void SimulatedHub::setInputLevel(std::uint8_t pin, bool level) {
  state_.pins.at(pin).inputLevel = level;
}

void SimulatedHub::advanceTo(double now) {
  // With the last packet at 10 s, a 2.5 s timeout and now = 15, motors run to 12.5, outputs go
  // off, and the last 2.5 s pass in that state.
  if (keepAliveTimeout_ && lastPacket_ && now > *lastPacket_ + *keepAliveTimeout_) {
    // The guard fired in the silence: the motors ran until then.
    runMotorsTo(*lastPacket_ + *keepAliveTimeout_);
    state_.disableOutputs();
    state_.module.statusWord |= ModuleState::kKeepAliveTimedOut;
    ++state_.module.keepAliveTimeouts;
    // Disarms the guard, so one silence counts as one timeout; the next handled packet arms it
    // again.
    lastPacket_.reset();
  }
  runMotorsTo(now);
}

void SimulatedHub::runMotorsTo(double now) {
  const double elapsed = now - state_.time;
  // A time at or before the last update changes nothing, so motors never run backwards.
  if (elapsed <= 0) return;
  for (std::size_t n = 0; n < kMotorCount; ++n) {
    MotorChannel& motor = state_.motors[n];
    motor.advance(elapsed);
    if (motor.overCurrent(now)) state_.module.motorAlerts |= static_cast<std::uint8_t>(1u << n);
  }
  state_.time = now;
}

// Does not stop at the first match, so every matching refusal keeps its own count. With fromNth =
// 3, two matching requests pass and the third onwards are refused.
bool SimulatedHub::refuses(const NUVPacket& request) {
  bool refused = false;
  for (auto& refusal : faults.refusals) {
    if (refusal.type != request.type()) continue;
    if (!refusal.field.empty()) {
      const NUVBytes* field = request.payloadRecord().find(refusal.field);
      if (field == nullptr || field->toUnsigned() != refusal.value) continue;
    }
    ++refusal.matched;
    if (refusal.matched >= refusal.fromNth) refused = true;
  }
  return refused;
}

std::unique_ptr<NUVPacket> SimulatedHub::handle(const NUVPacket& request, double now) {
  // Must come before lastPacket_ is updated, or a timeout that ran out before this packet would be
  // missed.
  advanceTo(now);
  lastPacket_ = now;
  // Taken before the handler runs, since a command may change the address and the answer still
  // carries the old one.
  const std::uint8_t source = address();
  std::unique_ptr<NUVPacket> answer;
  const auto& table = commandTable();
  const auto handler = table.find(request.type());
  if (refuses(request)) {
    answer = nack(NackCode::kRefusedOnRequest);
  } else if (handler == table.end()) {
    answer = nack(NackCode::kUnsupported);
  } else if (faults.keepsSettings && setsASetting(request)) {
    answer = ack();
  } else {
    CommandContext context{state_, now};
    answer = handler->second(context, request);
  }
  // Computed after the handler, so an ACK reflects alerts this very request raised or cleared.
  if (auto* acknowledgement = dynamic_cast<ACK*>(answer.get())) {
    const ModuleState& module = state_.module;
    acknowledgement->payload.attnReq = module.statusWord != 0 || module.motorAlerts != 0 ? 1 : 0;
  }
  answer->header.source = source;
  answer->header.destination = request.header.source;
  answer->header.refNum = request.header.msgNum;
  // The count is one byte wide and wraps from 255 to 0.
  answer->header.msgNum = nextMsgNum_++;
  return answer;
}

}  // namespace nuv::sim
