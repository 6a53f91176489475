/*
 * Builds simulated sensor chips with known register contents and plugs them into a hub of the
 * simulated chain, so a test can work out the exact readout in advance. A builder creates a chip,
 * fills the registers its sensor's driver reads and hands ownership to the caller, and plugIn
 * moves the chip on into the hub's bus. The distance goes in high byte first, while the colour and
 * IMU values pass through the little-endian helper.
 */
#include "tests/console/i2c/FixedChips.h"

#include "device/ColorSensor.h"
#include "device/IMURegisters.h"
#include "sensors/NUVColorSensorZent.h"
#include "sensors/NUVLumoSensor.h"

namespace nuv::console::test {
namespace {

// Keeps the low five bits of a command byte: 0xB6 & 0x1F selects register 0x16.
constexpr std::uint8_t kColorCommandRegisterBits = 0x1F;
constexpr std::uint8_t kRangeReady = 0x04;
constexpr std::uint8_t kRangeRegister = NUVLumoSensor::_RESULT_RANGE_STATUS + 10;
constexpr std::uint8_t kImuFusionRunning = 5;

}  // namespace

// The index is eight bits wide, so a run that passes 0xFF goes on at register 0.
void FixedRegisterChip::put(std::uint8_t reg, std::initializer_list<std::uint8_t> bytes) {
  for (const std::uint8_t value : bytes) registers_[reg++] = value;
}

// Bytes above `width` are dropped. Negative counts come out in two's complement: -981 in two bytes
// is 0x2B, then 0xFC.
void FixedRegisterChip::putLittleEndian(std::uint8_t reg, long value, int width) {
  for (int k = 0; k < width; ++k) {
    registers_[static_cast<std::uint8_t>(reg + k)] =
        static_cast<std::uint8_t>((value >> (8 * k)) & 0xFF);
  }
}

bool FixedRegisterChip::selectIndex(std::uint8_t firstByte) {
  // The mask applies to bus writes alone; put and putLittleEndian use the register number as
  // given.
  index_ = firstByte & indexMask_;
  return true;
}

std::unique_ptr<FixedRegisterChip> distanceChip(std::uint16_t millimetres, bool ready) {
  auto chip = std::make_unique<FixedRegisterChip>();
  // With `ready` false the status stays 0, although the range below is stored all the same.
  chip->put(NUVLumoSensor::_RESULT_INTERRUPT_STATUS, {ready ? kRangeReady : std::uint8_t{0}});
  // High byte first: 123 mm is stored as 0x00, 0x7B.
  chip->put(kRangeRegister, {static_cast<std::uint8_t>(millimetres >> 8),
                             static_cast<std::uint8_t>(millimetres & 0xFF)});
  return chip;
}

std::unique_ptr<FixedRegisterChip> zentChip(const ZentAllReading& reading) {
  using Zent = NUVColorSensorZent;
  auto chip = std::make_unique<FixedRegisterChip>();
  chip->put(Zent::_PART_ID, {Zent::_NUV_COLOR_SENSOR_ID});
  chip->putLittleEndian(Zent::_PS_DATA, reading.proximity, 2);
  chip->putLittleEndian(Zent::_LS_DATA_IR, reading.infrared, 3);
  chip->putLittleEndian(Zent::_LS_DATA_GREEN, reading.green, 3);
  chip->putLittleEndian(Zent::_LS_DATA_BLUE, reading.blue, 3);
  chip->putLittleEndian(Zent::_LS_DATA_RED, reading.red, 3);
  return chip;
}

std::unique_ptr<FixedRegisterChip> kiroChip(const KiroReading& reading) {
  auto chip = std::make_unique<FixedRegisterChip>(kColorCommandRegisterBits);
  chip->put(ID_REGISTER, {COLOR_SENSOR_ID});
  chip->putLittleEndian(CDATA_REGISTER, reading.clear, 2);
  chip->putLittleEndian(RDATA_REGISTER, reading.red, 2);
  chip->putLittleEndian(GDATA_REGISTER, reading.green, 2);
  chip->putLittleEndian(BDATA_REGISTER, reading.blue, 2);
  chip->putLittleEndian(PDATA_REGISTER, reading.proximity, 2);
  return chip;
}

std::unique_ptr<FixedRegisterChip> blankChip() { return std::make_unique<FixedRegisterChip>(); }

std::unique_ptr<FixedRegisterChip> imuChip(const ImuCounts& counts) {
  auto chip = std::make_unique<FixedRegisterChip>();
  chip->put(SYS_STAT, {kImuFusionRunning});
  chip->putLittleEndian(EUL_H_LSB, counts.heading, 2);
  // Heading, roll and pitch are 16-bit values in a row, hence the steps of 2; gravity follows the
  // same pattern.
  chip->putLittleEndian(EUL_H_LSB + 2, counts.roll, 2);
  chip->putLittleEndian(EUL_H_LSB + 4, counts.pitch, 2);
  chip->putLittleEndian(GRV_DATA_X_LSB, counts.gravityX, 2);
  chip->putLittleEndian(GRV_DATA_X_LSB + 2, counts.gravityY, 2);
  chip->putLittleEndian(GRV_DATA_X_LSB + 4, counts.gravityZ, 2);
  return chip;
}

void plugIn(sim::SimulatedChain& chain, std::uint8_t hubAddress, std::uint8_t bus,
            sim::ChipKind kind, std::unique_ptr<sim::I2CChip> chip) {
  // The callback captures `chip` by reference and moves it out, so it has to run once and before
  // plugIn returns.
  chain.withHub(hubAddress, [&](sim::SimulatedHub& hub) {
    hub.state().i2c.at(bus).attach(sim::chipAddress(kind), std::move(chip));
  });
}

}  // namespace nuv::console::test
