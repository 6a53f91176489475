#include "sim/i2c/ChipKind.h"

#include <array>

#include "sim/i2c/ImuChip.h"

namespace nuv::sim {
namespace {

constexpr std::string_view kImuName = "imu";
constexpr std::uint8_t kImuAddress = 0x28;

// The sensor a chip kind other than the IMU stands for.
constexpr SensorKind sensorOf(ChipKind kind) { return static_cast<SensorKind>(kind); }

// The model of each sensor's chip, in table order.
constexpr std::array kSensorChips{
#define NUV_SENSOR(kind, name, address, what, deviceLabel, foundText, valueLabel, behaviour, \
                   makeChip)                                                                 \
  &makeChip,
#include "sensors/SensorKinds.def"
#undef NUV_SENSOR
};

}  // namespace

std::uint8_t chipAddress(ChipKind kind) {
  return kind == ChipKind::Imu ? kImuAddress : sensorInfo(sensorOf(kind)).chipAddress;
}

std::optional<ChipKind> chipKindFromName(std::string_view name) {
  if (name == kImuName) return ChipKind::Imu;
  if (const auto sensor = sensorKindNamed(name)) return static_cast<ChipKind>(*sensor);
  return std::nullopt;
}

std::unique_ptr<I2CChip> makeChip(ChipKind kind) {
  if (kind == ChipKind::Imu) return std::make_unique<ImuChip>();
  return kSensorChips[static_cast<std::size_t>(sensorOf(kind))]();
}

}  // namespace nuv::sim
