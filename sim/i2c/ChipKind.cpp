#include "sim/i2c/ChipKind.h"

#include "sim/i2c/ImuChip.h"
#include "sim/i2c/KiroChip.h"
#include "sim/i2c/LumoChip.h"
#include "sim/i2c/ZentChip.h"

namespace nuv::sim {
namespace {

constexpr std::string_view kImuName = "imu";
constexpr std::uint8_t kImuAddress = 0x28;

// The sensor a chip kind other than the IMU stands for.
constexpr SensorKind sensorOf(ChipKind kind) { return static_cast<SensorKind>(kind); }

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
  switch (kind) {
    case ChipKind::Lumo:
      return std::make_unique<LumoChip>();
    case ChipKind::Zent:
      return std::make_unique<ZentChip>();
    case ChipKind::Kiro:
      return std::make_unique<KiroChip>();
    case ChipKind::Imu:
      return std::make_unique<ImuChip>();
  }
  return nullptr;
}

}  // namespace nuv::sim
