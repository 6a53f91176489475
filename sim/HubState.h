#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "sim/MotorChannel.h"
#include "sim/i2c/I2CBus.h"

namespace nuv::sim {

inline constexpr std::size_t kMotorCount = 4;
inline constexpr std::size_t kServoCount = 6;
inline constexpr std::size_t kPinCount = 8;
inline constexpr std::size_t kI2CBusCount = 4;
inline constexpr std::size_t kLedPatternSteps = 16;
inline constexpr std::uint8_t kImuBus = 0;

// Hub-wide state.
struct ModuleState {
  // statusWord bits.
  static constexpr std::uint8_t kFailSafeOccurred = 0x01;
  static constexpr std::uint8_t kKeepAliveTimedOut = 0x02;  // the hub's own guard cut the outputs

  std::uint8_t address = 0;
  std::uint8_t parent = 0;
  std::string version;
  std::array<std::uint8_t, 3> ledColor{0, 255, 0};  // red, green, blue
  std::array<std::uint32_t, kLedPatternSteps> ledPattern{};
  bool phoneCharging = false;
  std::map<std::uint8_t, std::uint8_t> debugLevels;  // group -> verbosity
  std::string dataLogHint;
  std::uint8_t statusWord = 0;   // kept until a GetModuleStatus clears it
  std::uint8_t motorAlerts = 0;  // bit n: motor n went over its alert level
  unsigned keepAlives = 0;
  unsigned failSafes = 0;
  unsigned keepAliveTimeouts = 0;
};

// One pulse output; the servo and the PWM messages both drive these.
struct PulseOutput {
  std::uint16_t framePeriodUs = 20000;
  std::uint16_t pulseWidthUs = 1500;
  bool enabled = false;
};

// One digital pin. An input reads the level applied from outside; an output reads back
// the level it drives.
struct DigitalPin {
  bool isOutput = false;
  bool outputLevel = false;
  bool inputLevel = false;

  [[nodiscard]] bool level() const { return isOutput ? outputLevel : inputLevel; }
};

// Everything a simulated hub keeps.
struct HubState {
  ModuleState module;
  std::array<MotorChannel, kMotorCount> motors;
  std::array<PulseOutput, kServoCount> servos;
  std::array<DigitalPin, kPinCount> pins;
  std::array<I2CBus, kI2CBusCount> i2c;
  I2CBus::BlockRead imuBlockRead;  // the IMU's own block read on bus 0
  double time = 0;                 // seconds since the hub started, as of the last update
  // ADC channels that read a fixed value (in the channel's unit) instead of the live one: a
  // fault such as a rail out of range or an overheating controller.
  std::map<std::uint8_t, std::uint16_t> fixedReadings;

  // The hub's safe state: every motor and servo output off.
  void disableOutputs() {
    for (auto& motor : motors) motor.enabled = false;
    for (auto& servo : servos) servo.enabled = false;
  }

  // Pin levels as one byte, bit n = pin n.
  [[nodiscard]] std::uint8_t pinLevels() const {
    unsigned levels = 0;
    for (std::size_t n = 0; n < kPinCount; ++n) {
      if (pins[n].level()) levels |= 1u << n;
    }
    return static_cast<std::uint8_t>(levels);
  }
};

}  // namespace nuv::sim
