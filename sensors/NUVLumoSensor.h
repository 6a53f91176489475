#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "device/NUVI2C.h"
#include "link/NUVcomm.h"
#include "sensors/LumoTiming.h"
#include "sensors/LumoTuning.h"
#include "sensors/SensorKind.h"

namespace nuv {

// Period types of getVcselPulsePeriod.
inline constexpr int VcselPeriodPreRange = 0;
inline constexpr int VcselPeriodFinalRange = 1;

// Driver of the "Lumo Distance Sensor", a time-of-flight ranging chip at 0x29 on one I2C
// bus of a hub. IsLumoDistanceSensor identifies the chip, initialize brings it up and
// leaves it ranging back to back, and readRangeContinuousMillimeters returns the latest
// distance.
//
// Every register write is one I2C write transaction whose first byte is the register
// index; every register read moves the index with a one-byte write, then reads.
// Reads throw LinkError when the hub gives no usable answer.
//
// With tracing on, the driver prints its steps as lines on standard output.
// Distances are in millimetres, the signal rate limit in mega-counts per second, the timing
// budget in microseconds. Threads: as every I2CDevice, on its NUVcomm's thread only.
class NUVLumoSensor : public I2CDevice {
 public:
  using SequenceStepEnables = LumoSequenceStepEnables;
  using SequenceStepTimeouts = LumoSequenceStepTimeouts;

  static constexpr std::uint8_t _ADDRESS_I2C_DEFAULT = sensorInfo(SensorKind::Lumo).chipAddress;

  // Registers the driver uses.
  static constexpr std::uint8_t _SYSRANGE_START = 0x00;
  static constexpr std::uint8_t _SYSTEM_SEQUENCE_CONFIG = 0x01;
  static constexpr std::uint8_t _SYSTEM_INTERRUPT_CONFIG_GPIO = 0x0A;
  static constexpr std::uint8_t _SYSTEM_INTERRUPT_CLEAR = 0x0B;
  static constexpr std::uint8_t _RESULT_INTERRUPT_STATUS = 0x13;
  static constexpr std::uint8_t _RESULT_RANGE_STATUS = 0x14;  // distance at +10
  static constexpr std::uint8_t _FINAL_RANGE_CONFIG_MIN_COUNT_RATE_RTN_LIMIT = 0x44;
  static constexpr std::uint8_t _MSRC_CONFIG_TIMEOUT_MACROP = 0x46;
  static constexpr std::uint8_t _DYNAMIC_SPAD_NUM_REQUESTED_REF_SPAD = 0x4E;
  static constexpr std::uint8_t _DYNAMIC_SPAD_REF_EN_START_OFFSET = 0x4F;
  static constexpr std::uint8_t _PRE_RANGE_CONFIG_VCSEL_PERIOD = 0x50;
  static constexpr std::uint8_t _PRE_RANGE_CONFIG_TIMEOUT_MACROP_HI = 0x51;
  static constexpr std::uint8_t _MSRC_CONFIG_CONTROL = 0x60;
  static constexpr std::uint8_t _FINAL_RANGE_CONFIG_VCSEL_PERIOD = 0x70;
  static constexpr std::uint8_t _FINAL_RANGE_CONFIG_TIMEOUT_MACROP_HI = 0x71;
  static constexpr std::uint8_t _GPIO_HV_MUX_ACTIVE_HIGH = 0x84;
  static constexpr std::uint8_t _GLOBAL_CONFIG_SPAD_ENABLES_REF_0 = 0xB0;
  static constexpr std::uint8_t _GLOBAL_CONFIG_REF_EN_START_SELECT = 0xB6;
  static constexpr std::uint8_t _IDENTIFICATION_MODEL_ID = 0xC0;

  // Further registers of the chip, for callers that go beyond the driver's steps.
  static constexpr std::uint8_t _SYSTEM_THRESH_HIGH = 0x0C;
  static constexpr std::uint8_t _SYSTEM_THRESH_LOW = 0x0E;
  static constexpr std::uint8_t _SYSTEM_RANGE_CONFIG = 0x09;
  static constexpr std::uint8_t _SYSTEM_INTERMEASUREMENT_PERIOD = 0x04;
  static constexpr std::uint8_t _RESULT_CORE_AMBIENT_WINDOW_EVENTS_RTN = 0xBC;
  static constexpr std::uint8_t _RESULT_CORE_RANGING_TOTAL_EVENTS_RTN = 0xC0;
  static constexpr std::uint8_t _RESULT_CORE_AMBIENT_WINDOW_EVENTS_REF = 0xD0;
  static constexpr std::uint8_t _RESULT_CORE_RANGING_TOTAL_EVENTS_REF = 0xD4;
  static constexpr std::uint8_t _RESULT_PEAK_SIGNAL_RATE_REF = 0xB6;
  static constexpr std::uint8_t _ALGO_PART_TO_PART_RANGE_OFFSET_MM = 0x28;
  static constexpr std::uint8_t _I2C_SLAVE_DEVICE_ADDRESS = 0x8A;
  static constexpr std::uint8_t _PRE_RANGE_CONFIG_MIN_SNR = 0x27;
  static constexpr std::uint8_t _PRE_RANGE_CONFIG_VALID_PHASE_LOW = 0x56;
  static constexpr std::uint8_t _PRE_RANGE_CONFIG_VALID_PHASE_HIGH = 0x57;
  static constexpr std::uint8_t _PRE_RANGE_MIN_COUNT_RATE_RTN_LIMIT = 0x64;
  static constexpr std::uint8_t _FINAL_RANGE_CONFIG_MIN_SNR = 0x67;
  static constexpr std::uint8_t _FINAL_RANGE_CONFIG_VALID_PHASE_LOW = 0x47;
  static constexpr std::uint8_t _FINAL_RANGE_CONFIG_VALID_PHASE_HIGH = 0x48;
  static constexpr std::uint8_t _PRE_RANGE_CONFIG_SIGMA_THRESH_HI = 0x61;
  static constexpr std::uint8_t _PRE_RANGE_CONFIG_SIGMA_THRESH_LO = 0x62;
  static constexpr std::uint8_t _PRE_RANGE_CONFIG_TIMEOUT_MACROP_LO = 0x52;
  static constexpr std::uint8_t _SYSTEM_HISTOGRAM_BIN = 0x81;
  static constexpr std::uint8_t _HISTOGRAM_CONFIG_INITIAL_PHASE_SELECT = 0x33;
  static constexpr std::uint8_t _HISTOGRAM_CONFIG_READOUT_CTRL = 0x55;
  static constexpr std::uint8_t _FINAL_RANGE_CONFIG_TIMEOUT_MACROP_LO = 0x72;
  static constexpr std::uint8_t _CROSSTALK_COMPENSATION_PEAK_RATE_MCPS = 0x20;
  static constexpr std::uint8_t _SOFT_RESET_GO2_SOFT_RESET_N = 0xBF;
  static constexpr std::uint8_t _OSC_CALIBRATE_VAL = 0xF8;
  static constexpr std::uint8_t _GLOBAL_CONFIG_VCSEL_WIDTH = 0x32;
  static constexpr std::uint8_t _GLOBAL_CONFIG_SPAD_ENABLES_REF_1 = 0xB1;
  static constexpr std::uint8_t _GLOBAL_CONFIG_SPAD_ENABLES_REF_2 = 0xB2;
  static constexpr std::uint8_t _GLOBAL_CONFIG_SPAD_ENABLES_REF_3 = 0xB3;
  static constexpr std::uint8_t _GLOBAL_CONFIG_SPAD_ENABLES_REF_4 = 0xB4;
  static constexpr std::uint8_t _GLOBAL_CONFIG_SPAD_ENABLES_REF_5 = 0xB5;
  static constexpr std::uint8_t _POWER_MANAGEMENT_GO1_POWER_FORCE = 0x80;
  static constexpr std::uint8_t _VHV_CONFIG_PAD_SCL_SDA__EXTSUP_HV = 0x89;
  static constexpr std::uint8_t _ALGO_PHASECAL_LIM = 0x30;
  static constexpr std::uint8_t _ALGO_PHASECAL_CONFIG_TIMEOUT = 0x30;

  // What readRangeContinuousMillimeters returns when no result came in time.
  static constexpr std::uint16_t kRangeTimedOut = 65535;

  // Sends nothing. `commObj` is shared and must outlive the driver.
  NUVLumoSensor(NUVcomm& commObj, std::uint8_t channel, std::uint8_t destinationModule,
                bool debugEnable = false);

  // Register access.
  void writeRegister(std::uint8_t reg, std::uint8_t value);
  // Writes the register index, then the high byte, then the low byte, in one transaction.
  void writeShort(std::uint8_t reg, std::uint16_t value);
  // One byte, or for numBytes >= 2 the first two bytes read as a big-endian value.
  std::uint16_t readRegister(std::uint8_t addr, int numBytes = 1);

  // True when the four identification registers hold the chip's values; stops at the
  // first mismatch. Read failures are thrown.
  bool IsLumoDistanceSensor();
  // The full bring-up: stop variable, signal-rate limit, reference SPADs, tuning
  // settings, interrupt configuration, reference calibrations, then continuous ranging
  // with a 200 ms read timeout. False when a read fails on the way; the writes made so
  // far stay.
  bool initialize();

  // Writes the limit whatever it is; a limit outside 0.0 to 51.99 also prints
  // "Invalid Signal Rate: " with the limit, tracing or not.
  bool setSignalRateLimit(double limit_Mcps);
  double getSignalRateLimit();
  // Reads the reference SPAD count and type from the chip's non-volatile memory; false
  // when the chip does not fetch them in time.
  bool getSpadInfo();
  std::int64_t getMeasurementTimingBudget();
  // False without bus traffic below 20000 us, and when the enabled steps other than the
  // final range already take longer than the budget.
  bool setMeasurementTimingBudget(std::int64_t budget_us);
  SequenceStepEnables getSequenceStepEnables();
  SequenceStepTimeouts getSequenceStepTimeouts(const SequenceStepEnables& enables);
  // VcselPeriodPreRange or VcselPeriodFinalRange; any other type gives 255 unread.
  std::int64_t getVcselPulsePeriod(int vcselPeriodType);
  // Runs one reference calibration and waits for the chip to finish it; false when it
  // does not in time.
  bool performSingleRefCalibration(std::uint8_t vhv_init_byte);
  void startContinuous();
  void stopContinuous();
  void setTimeout(int timeout_ms);
  [[nodiscard]] int getTimeout() const;
  // Polls the interrupt status until a result is ready, then reads the distance in
  // millimetres and clears the interrupt. kRangeTimedOut once the read timeout passed.
  std::uint16_t readRangeContinuousMillimeters();

  [[nodiscard]] std::uint8_t stopVariable() const { return _stop_variable; }
  [[nodiscard]] int spadCount() const { return _spad_count; }
  [[nodiscard]] bool spadTypeIsAperture() const { return _spad_type_is_aperture; }
  [[nodiscard]] std::int64_t measurementTimingBudgetUs() const {
    return _measurement_timing_budget_us;
  }

 private:
  // Prints the line when tracing is on.
  void _debugPrint(const std::string& text) const;
  // Whether a register holds the expected value; traces a mismatch.
  bool VL53L0X_check(std::uint8_t reg, std::uint8_t expected, int numBytes = 1);
  void writeAll(std::span<const LumoRegisterWrite> registerWrites);
  // Polls `done`, a few milliseconds apart (NUVcomm::pause), until it holds (true) or the
  // chip took too long (false).
  bool waitForChip(const std::function<bool()>& done);
  // The steps of initialize.
  void readStopVariable();
  void selectReferenceSpads();
  void configureInterrupt();
  bool calibrate();

  std::uint8_t _stop_variable = 0;
  int _spad_count = 0;
  bool _spad_type_is_aperture = false;
  std::int64_t _measurement_timing_budget_us = 0;
  bool _debug_enable;
  int _io_timeout = 0;
};

}  // namespace nuv
