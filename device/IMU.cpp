#include "device/IMU.h"

#include <chrono>

#include "link/LinkError.h"

namespace nuv {
namespace {

constexpr int kInitAttempts = 3;
constexpr std::chrono::milliseconds kInitRetryPause{100};
// The chip answers nothing for about 650 ms after a reset: polled for up to a second.
constexpr IMU::Polling kRestart{20, std::chrono::milliseconds{50}};
constexpr std::uint8_t kChipIdentity = 0xA0;
constexpr int kSystemRunningFusion = 5;
constexpr std::uint8_t kResetSystem = 0x80;

// One count is 0.0625 degrees, so 1440 counts are 90 degrees.
constexpr double kDegreesPerEulerCount = 360.0 / 5760.0;
// A count of 981 becomes 9.81; linear acceleration has its own, ten times finer scale below.
constexpr double kGravityCountsPerUnit = 100.0;
constexpr double kLinearAccelCountsPerUnit = 1000.0;

// A failure after which the bring-up cannot go on: the hub did not answer (every command
// would cost its whole wait again), the port failed, or an E-STOP came. A refusal the hub
// answered with, or a chip that did not acknowledge, costs nothing to go on past.
bool endsTheBringUp(LinkError::Reason reason) {
  return reason == LinkError::Reason::NoAnswer || reason == LinkError::Reason::SerialFault ||
         reason == LinkError::Reason::Cancelled;
}

}  // namespace

IMU::IMU(NUVcomm& commObj, std::uint8_t channel, std::uint8_t destinationModule)
    : I2CDevice(commObj, channel, destinationModule, IMU_ADDRESS) {}

void IMU::setRegisterValue(std::uint8_t reg, std::uint8_t value) {
  // The register sits in the low byte because that byte goes out first: register 0x10 with value
  // 0x80 is 0x8010, sent as 0x10, 0x80.
  writeMultipleBytes(2, reg + UInt128{value} * 256);
}

std::uint8_t IMU::getRegisterValue(std::uint8_t reg) {
  // Must come right before the read, which relies on this index if it has to be repeated.
  writeByte(reg);
  return readByte();
}

std::int16_t IMU::getTwoByteRegisterValue(std::uint8_t reg) {
  writeByte(reg);
  // Two's complement: a value with bit 15 set is negative.
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(readMultipleBytes(2)));
}

std::array<std::int16_t, 3> IMU::getSixByteRegisterValue(std::uint8_t reg) {
  writeByte(reg);
  // One transaction covers all three values, which lie in consecutive registers.
  const UInt128 bytes = readMultipleBytes(6);
  std::array<std::int16_t, 3> values{};
  for (std::size_t k = 0; k < values.size(); ++k) {
    // Value k takes bytes 2k and 2k + 1: bytes 0x10, 0xFF give 0xFF10, which is -240.
    values[k] = static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes >> (16 * k)));
  }
  return values;
}

void IMU::initSensor() {
  for (int attempt = 0; attempt < kInitAttempts; ++attempt) {
    configure(OPR_MODE, CONFIGMODE);
    configure(PWR_MODE, NORMAL);
    configure(SYS_TRIGGER, kResetSystem);
    // Writes while the chip restarts would be lost: wait until it answers again.
    awaitRegister(CHIP_ID, kChipIdentity, kRestart);
    configure(PAGE_ID, 0);
    configure(UNIT_SEL, ACC_UNIT_MSS | EUL_UNIT_DEG | GYR_UNIT_DPS);
    configure(OPR_MODE, IMUMODE);
    if (awaitRegister(SYS_STAT, kSystemRunningFusion, kModeSwitch)) return;
    comm().pauseOrThrow(kInitRetryPause, "the bring-up of the IMU at " + describe());
  }
}

void IMU::configure(std::uint8_t reg, std::uint8_t value) {
  setRegisterValue(reg, value);
  const auto failure = unacknowledged("a register write of the IMU's bring-up");
  if (failure && endsTheBringUp(failure->reason())) throw *failure;
}

bool IMU::awaitRegister(std::uint8_t reg, int expected, Polling polling) {
  for (int poll = 1;; ++poll) {
    try {
      if (getRegisterValue(reg) == expected) return true;
    } catch (const LinkError& error) {
      // A chip still restarting does not acknowledge: polled on. A refused read ends the
      // wait; a hub that did not answer ends the bring-up.
      if (endsTheBringUp(error.reason())) throw;
      if (error.reason() != LinkError::Reason::NoDevice) return false;
    }
    if (poll == polling.reads) return false;
    comm().pauseOrThrow(polling.pause, "the bring-up of the IMU at " + describe());
  }
}

std::uint8_t IMU::getDeviceID() { return getRegisterValue(CHIP_ID); }
std::uint8_t IMU::getTemperature() { return getRegisterValue(TEMP); }
std::int16_t IMU::getGyroData_X() { return getTwoByteRegisterValue(GYR_DATA_X_LSB); }
std::int16_t IMU::getGyroData_Y() { return getTwoByteRegisterValue(GYR_DATA_Y_LSB); }
std::int16_t IMU::getGyroData_Z() { return getTwoByteRegisterValue(GYR_DATA_Z_LSB); }
std::int16_t IMU::getAccData_X() { return getTwoByteRegisterValue(ACC_DATA_X_LSB); }
std::int16_t IMU::getAccData_Y() { return getTwoByteRegisterValue(ACC_DATA_Y_LSB); }
std::int16_t IMU::getAccData_Z() { return getTwoByteRegisterValue(ACC_DATA_Z_LSB); }
std::int16_t IMU::getMagData_X() { return getTwoByteRegisterValue(MAG_DATA_X_LSB); }
std::int16_t IMU::getMagData_Y() { return getTwoByteRegisterValue(MAG_DATA_Y_LSB); }
std::int16_t IMU::getMagData_Z() { return getTwoByteRegisterValue(MAG_DATA_Z_LSB); }

EulerAngles IMU::getAllEuler() {
  // The names bind in register order, so heading must stay first.
  const auto [heading, roll, pitch] = getSixByteRegisterValue(EUL_H_LSB);
  return {heading * kDegreesPerEulerCount, roll * kDegreesPerEulerCount,
          pitch * kDegreesPerEulerCount};
}

Vector3 IMU::getGravity() {
  const auto [x, y, z] = getSixByteRegisterValue(GRV_DATA_X_LSB);
  return {x / kGravityCountsPerUnit, y / kGravityCountsPerUnit, z / kGravityCountsPerUnit};
}

Vector3 IMU::getAllLinAccel() {
  const auto [x, y, z] = getSixByteRegisterValue(LIA_DATA_X_LSB);
  return {x / kLinearAccelCountsPerUnit, y / kLinearAccelCountsPerUnit,
          z / kLinearAccelCountsPerUnit};
}

}  // namespace nuv
