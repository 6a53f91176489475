#pragma once

#include <array>
#include <chrono>
#include <cstdint>

#include "device/I2CDevice.h"
#include "device/IMURegisters.h"
#include "link/NUVcomm.h"

namespace nuv {

inline constexpr std::uint8_t IMU_ADDRESS = 0x28;

struct EulerAngles {
  double heading;  // degrees
  double roll;
  double pitch;
};

struct Vector3 {
  double x;
  double y;
  double z;
};

// Driver of the hub's inertial measurement unit, on bus 0 at IMU_ADDRESS. Its type
// stays "Generic". Every read costs an index write plus a two-exchange read and
// throws LinkError when the read fails.
class IMU : public I2CDevice {
 public:
  // How a register is polled while the chip gets ready: reads, and the pause between.
  struct Polling {
    int reads;
    std::chrono::milliseconds pause;
  };
  // A new operating mode takes effect within about 20 ms.
  static constexpr Polling kModeSwitch{10, std::chrono::milliseconds{10}};

  // Sends nothing.
  IMU(NUVcomm& commObj, std::uint8_t channel, std::uint8_t destinationModule);

  // One write transaction of the register index and its value.
  void setRegisterValue(std::uint8_t reg, std::uint8_t value);
  std::uint8_t getRegisterValue(std::uint8_t reg);
  // The signed value whose LSB is at `reg` and MSB at `reg` + 1.
  std::int16_t getTwoByteRegisterValue(std::uint8_t reg);
  // Three signed values from one six-byte read starting at `reg`.
  std::array<std::int16_t, 3> getSixByteRegisterValue(std::uint8_t reg);

  // Configuration mode, normal power, reset (polling CHIP_ID until the chip answers
  // again), page 0, metric units, then IMUMODE, polling SYS_STAT until it reads 5: at
  // most three attempts, 100 ms apart. Success is not reported. The waits keep the guarded
  // hubs alive (NUVcomm::pause); an E-STOP (a cancelled exchange or wait) ends the bring-up
  // at once with LinkError (Reason::Cancelled), and so does a failed serial port. A write or
  // read the hub did not answer (in time) ends it with that LinkError.
  void initSensor();
  std::uint8_t getDeviceID();
  // The raw temperature byte.
  std::uint8_t getTemperature();
  std::int16_t getGyroData_X();
  std::int16_t getGyroData_Y();
  std::int16_t getGyroData_Z();
  std::int16_t getAccData_X();
  std::int16_t getAccData_Y();
  std::int16_t getAccData_Z();
  std::int16_t getMagData_X();
  std::int16_t getMagData_Y();
  std::int16_t getMagData_Z();
  // Degrees, 1/16 degree per count.
  EulerAngles getAllEuler();
  // m/s², 1/100 per count.
  Vector3 getGravity();
  // 1/1000 per count.
  Vector3 getAllLinAccel();

 private:
  // setRegisterValue() for the bring-up: throws the hub's failure (LinkError) when the hub
  // did not answer the write; a refused write goes unnoticed, as setRegisterValue()'s.
  void configure(std::uint8_t reg, std::uint8_t value);
  // Reads `reg` until it holds `expected` (true) or the polls are used up (false). A chip
  // that does not acknowledge is polled on, a refused read ends the wait (false), and a
  // hub that did not answer, a failed port or an E-STOP is thrown on.
  bool awaitRegister(std::uint8_t reg, int expected, Polling polling);
};

}  // namespace nuv
