/*
 * Copies the simulated hub's state into bulk answer payloads, addressing fields by name so that
 * different payload classes can share the code. Numbered names are built at run time, while the
 * analog ones come from a table. A payload must hold every field of the group being filled, since
 * a failed lookup throws std::logic_error.
 */
#include "sim/BulkGroups.h"

#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "protocol/ADCChannel.h"
#include "sim/AnalogReadings.h"
#include "sim/CommandHelpers.h"

namespace nuv::sim {
namespace {

// indexed("motor", 2, "Encoder") gives "motor2Encoder"; the text must match the payload's field
// name exactly.
std::string indexed(std::string_view prefix, std::size_t n, std::string_view suffix) {
  return std::string(prefix) + std::to_string(n) + std::string(suffix);
}

// The controller temperature channel has no entry, so the analog group doesn't carry it.
constexpr std::array<std::pair<std::string_view, std::uint8_t>, 14> kAnalogFields{{
    {"analogInput0", ADC_0},
    {"analogInput1", ADC_1},
    {"analogInput2", ADC_2},
    {"analogInput3", ADC_3},
    {"gpioCurrent_mA", ADC_GPIO},
    {"i2cCurrent_mA", ADC_I2C},
    {"servoCurrent_mA", ADC_Servo},
    {"batteryCurrent_mA", ADC_Battery},
    {"motor0current_mA", ADC_Motor0},
    {"motor1current_mA", ADC_Motor1},
    {"motor2current_mA", ADC_Motor2},
    {"motor3current_mA", ADC_Motor3},
    {"mon5v_mV", ADC_5VMonitor},
    {"batteryVoltage_mV", ADC_BatteryMonitor},
}};

void putBlock(NUVPayload& payload, std::string_view dataField, std::string_view statusField,
              const I2CBus::ReadOutcome& outcome) {
  fieldNamed(payload, dataField).setBytes(outcome.data);
  setField(payload, statusField, outcome.status);
}

}  // namespace

void fillMotorGroup(NUVPayload& payload, const HubState& hub, double now) {
  unsigned status = 0;
  for (std::size_t n = 0; n < kMotorCount; ++n) {
    const MotorChannel& motor = hub.motors[n];
    setField(payload, indexed("motor", n, "Encoder"), motor.encoder());
    setField(payload, indexed("motor", n, "Velocity"), motor.velocity());
    setField(payload, indexed("motor", n, "mode"), motor.mode);
    // Motor 2 at its target and over its current level sets 0x04 and 0x40, giving 0x44.
    if (motor.atTarget()) status |= 1u << n;
    if (motor.overCurrent(now)) status |= 0x10u << n;
  }
  setField(payload, "motorStatus", status);
}

void fillAnalogGroup(NUVPayload& payload, const HubState& hub, double now) {
  for (const auto& [name, channel] : kAnalogFields) {
    // Going through adcReading makes the hub's fixed readings show up in bulk answers too.
    setField(payload, name, adcReading(hub, channel, now));
  }
}

void fillServoGroup(NUVPayload& payload, const HubState& hub) {
  for (std::size_t n = 0; n < kServoCount; ++n) {
    setField(payload, indexed("servo", n, "cmd"), hub.servos[n].pulseWidthUs);
    setField(payload, indexed("servo", n, "framePeriod_us"), hub.servos[n].framePeriodUs);
  }
}

// Takes the hub as mutable, unlike the other groups, because the block reads run on its buses.
void fillI2CGroup(NUVPayload& payload, HubState& hub, double now) {
  for (std::size_t n = 0; n < kI2CBusCount; ++n) {
    I2CBus& bus = hub.i2c[n];
    putBlock(payload, indexed("i2c", n, "data"), indexed("i2c", n, "Status"),
             bus.blockRead(bus.blockReadConfig, now));
  }
  // The IMU's bus is read a second time here, with the IMU's own block read settings, after the
  // loop has used the bus's own.
  putBlock(payload, "imuBlock", "imuStatus", hub.i2c[kImuBus].blockRead(hub.imuBlockRead, now));
}

}  // namespace nuv::sim
