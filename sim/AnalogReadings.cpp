/*
 * Computes what each ADC channel of a simulated hub reads from the hub's pins, buses, servos and
 * motors. The current helpers feed both their own channels and the battery sum, and that sum in
 * turn lowers the battery voltage. adcReading is the way in: a fixed reading wins, otherwise the
 * live value is rounded and limited to 16 bits.
 */
#include "sim/AnalogReadings.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "protocol/ADCChannel.h"
#include "sim/Waves.h"

namespace nuv::sim {
namespace {

constexpr double kHubOwnMilliamps = 150;
constexpr double kBatteryMillivolts = 12600;
constexpr double kBatteryMilliohms = 50;

double gpioMilliamps(const HubState& hub) {
  double total = 5;
  for (const auto& pin : hub.pins) {
    if (pin.isOutput && pin.outputLevel) total += 8;
  }
  return total;
}

double i2cMilliamps(const HubState& hub) {
  double total = 2;
  for (const auto& bus : hub.i2c) total += 4.0 * static_cast<double>(bus.chipCount());
  return total;
}

double servoMilliamps(const HubState& hub) {
  double total = 0;
  for (const auto& servo : hub.servos) {
    // The width is promoted to int before subtracting, so short pulses don't wrap: 1000 and 2000
    // both give 80 + 500 / 5 = 180 mA.
    if (servo.enabled) total += 80 + std::abs(servo.pulseWidthUs - 1500) / 5.0;
  }
  return total;
}

double motorMilliamps(const HubState& hub, double now) {
  double total = 0;
  for (const auto& motor : hub.motors) total += motor.currentMilliamps(now);
  return total;
}

double batteryMilliamps(const HubState& hub, double now) {
  // Sums live currents, so a fixed reading on a motor channel changes neither this total nor the
  // battery voltage.
  return kHubOwnMilliamps + gpioMilliamps(hub) + i2cMilliamps(hub) + servoMilliamps(hub) +
         motorMilliamps(hub, now);
}

double reading(const HubState& hub, std::uint8_t channel, double now) {
  switch (channel) {
    case ADC_0:
    case ADC_1:
    case ADC_2:
    case ADC_3:
      return 1650 + 1200 * wave(now, 5.0 + channel, channel);
    case ADC_GPIO:
      return gpioMilliamps(hub);
    case ADC_I2C:
      return i2cMilliamps(hub);
    case ADC_Servo:
      return servoMilliamps(hub);
    case ADC_Battery:
      return batteryMilliamps(hub, now);
    case ADC_Motor0:
    case ADC_Motor1:
    case ADC_Motor2:
    case ADC_Motor3:
      // Relies on the four motor channel numbers being consecutive.
      return hub.motors[channel - ADC_Motor0].currentMilliamps(now);
    case ADC_5VMonitor:
      return 5010 + 15 * wave(now, 3.0);
    case ADC_BatteryMonitor:
      // Milliamperes times milliohms are microvolts, hence the division: 2000 mA * 50 / 1000 drops
      // 100 mV.
      return kBatteryMillivolts - batteryMilliamps(hub, now) * kBatteryMilliohms / 1000 +
             10 * wave(now, 11.0);
    case ADC_CPUTemp:
      return 38 + 2 * wave(now, 120.0);
    default:
      return 0;
  }
}

}  // namespace

std::uint16_t adcReading(const HubState& hub, std::uint8_t channel, double now) {
  if (const auto fixed = hub.fixedReadings.find(channel); fixed != hub.fixedReadings.end()) {
    return fixed->second;
  }
  // Clamping must precede the narrowing: 70000 would otherwise wrap to 4464 instead of reading
  // 65535.
  return static_cast<std::uint16_t>(
      std::clamp(std::lround(reading(hub, channel, now)), 0L, 65535L));
}

}  // namespace nuv::sim
