#include "sim/i2c/ChipKind.h"

#include <array>

#include "sim/i2c/ImuChip.h"
#include "sim/i2c/KiroChip.h"
#include "sim/i2c/LumoChip.h"
#include "sim/i2c/ZentChip.h"

namespace nuv::sim {
namespace {

struct KindRow {
  ChipKind kind;
  std::string_view name;
  std::uint8_t address;
};
constexpr std::array<KindRow, 4> kKinds{{
    {ChipKind::Lumo, "lumo", 0x29},
    {ChipKind::Zent, "zent", 0x52},
    {ChipKind::Kiro, "kiro", 0x39},
    {ChipKind::Imu, "imu", 0x28},
}};

const KindRow& row(ChipKind kind) {
  for (const auto& entry : kKinds) {
    if (entry.kind == kind) return entry;
  }
  return kKinds.front();
}

}  // namespace

std::uint8_t chipAddress(ChipKind kind) { return row(kind).address; }

std::optional<ChipKind> chipKindFromName(std::string_view name) {
  for (const auto& entry : kKinds) {
    if (entry.name == name) return entry.kind;
  }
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
