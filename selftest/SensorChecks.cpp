// The I2C buses, probed for the sensors nuvctl and the console know, and the hub's IMU.

#include <cmath>

#include "device/I2CChannel.h"
#include "device/IMU.h"
#include "selftest/HubChecks.h"
#include "sensors/SensorProbe.h"
#include "sensors/SensorReadings.h"

namespace nuv::selftest {
namespace {

// Where the probe keeps the driver it brings up, in the bus's device map.
constexpr const char* kSensorKey = "selftest";
constexpr std::uint8_t kImuBus = 0;

// The probe swallows its failures: its last exchange tells whether the hub failed it.
void requireProbeAnswered(const NUVcomm& comm, const std::string& request) {
  const auto& outcome = comm.lastOutcome();
  if (outcome.kind == ExchangeResult::Kind::Answer && !outcome.nackCode) return;
  if (auto failure = acknowledgementFailure(comm, request)) throw *failure;
}

// "distance 412 mm", "red 120, green 80, ...".
std::string readingsText(const std::vector<SensorReading>& readings) {
  std::string text;
  for (const auto& reading : readings) {
    text += (text.empty() ? "" : ", ") + reading.quantity + " " + numberText(reading.value);
    if (reading.unit != "count") text += " " + reading.unit;
  }
  return text;
}

}  // namespace

Finding i2cBusCheck(const CheckContext& context, std::uint8_t bus) {
  I2CChannel channel(context.comm, bus, context.address);
  const BusProbe probe = probeBus(context.comm, channel, context.address, kSensorKey);
  requireProbeAnswered(context.comm,
                       "the probe of " + channelOfHub("I2C bus", bus, context.address));
  const SensorInfo& sensor = sensorInfo(probe.sensor);
  if (!probe.initialised) {
    // The last sensor of the table counts as found whether it answered or not.
    if (probe.sensor == kSensors.back().kind) {
      return {Verdict::Skip, "", "nothing found (looked for " + sensorNames() + ")"};
    }
    return {Verdict::Fail, std::string(sensor.name),
            std::string(sensor.deviceLabel) + " found, but it did not come up"};
  }
  const auto readings = readSensor(*channel.getDevices().at(kSensorKey), probe.sensor);
  return {Verdict::Pass, std::string(sensor.name),
          std::string(sensor.foundText) + ": " + readingsText(readings)};
}

Finding imuCheck(const CheckContext& context) {
  IMU imu(context.comm, kImuBus, context.address);
  try {
    imu.getDeviceID();
  } catch (const LinkError& error) {
    if (error.reason() != LinkError::Reason::NoDevice) throw;
    return {Verdict::Fail, "", "no IMU answered at " + hexByte(IMU_ADDRESS) + " on I2C bus 0"};
  }
  imu.initSensor();
  const Vector3 gravity = imu.getGravity();
  const double magnitude =
      std::sqrt(gravity.x * gravity.x + gravity.y * gravity.y + gravity.z * gravity.z);
  const bool within = context.options.limits[LimitId::Gravity].contains(magnitude);
  const std::string components = "gravity (" + numberText(gravity.x) + ", " +
                                 numberText(gravity.y) + ", " + numberText(gravity.z) + ") m/s²";
  return {within ? Verdict::Pass : Verdict::Fail,
          numberText(magnitude) + " " + std::string(limitInfo(LimitId::Gravity).unit),
          within ? components : components + ": out of range",
          {measurementOf(context, LimitId::Gravity, magnitude)}};
}

}  // namespace nuv::selftest
