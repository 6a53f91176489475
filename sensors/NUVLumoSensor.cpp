/*
 * Brings up a time-of-flight chip over I2C and reads distances from it. initialize runs the steps
 * in a fixed order: it saves the stop variable, fetches the SPAD count and type, writes the SPAD
 * map and tuning, calibrates, and starts ranging. Later steps use the members that earlier ones
 * fill, namely _stop_variable, _spad_count and _spad_type_is_aperture. After that,
 * readRangeContinuousMillimeters polls for a sample, reads it and clears the interrupt for the
 * next one. Register 0xFF selects the page that an index refers to, so sequences that change it
 * have to end on page 0.
 */
#include "sensors/NUVLumoSensor.h"

#include <array>
#include <chrono>
#include <iostream>

#include "link/LinkError.h"
#include "sensors/LumoSignalRate.h"
#include "sensors/LumoSpads.h"
#include "sensors/TraceText.h"

namespace nuv {
namespace {

using W = LumoRegisterWrite;

// Power-force and page 1 around an access to the stop variable (0x91).
constexpr std::array<W, 3> kOpenStopVariablePage{{{0x80, 0x01}, {0xFF, 0x01}, {0x00, 0x00}}};
// Undoes the opening writes and returns to page 0. Without it, later register indexes would refer
// to page 1.
constexpr std::array<W, 3> kCloseStopVariablePage{{{0x00, 0x01}, {0xFF, 0x00}, {0x80, 0x00}}};

// Opening and closing of the non-volatile memory holding the SPAD information (0x92).
constexpr std::array<W, 4> kOpenSpadInfoPage{
    {{0x80, 0x01}, {0xFF, 0x01}, {0x00, 0x00}, {0xFF, 0x06}}};
// The last entry zeroes 0x83, so the non-zero value that getSpadInfo waits for can only come from
// the chip.
constexpr std::array<W, 5> kTriggerSpadInfoRead{
    {{0xFF, 0x07}, {0x81, 0x01}, {0x80, 0x01}, {0x94, 0x6B}, {0x83, 0x00}}};
constexpr std::array<W, 2> kEndSpadInfoRead{{{0x81, 0x00}, {0xFF, 0x06}}};
constexpr std::array<W, 4> kCloseSpadInfoPage{
    {{0xFF, 0x01}, {0x00, 0x01}, {0xFF, 0x00}, {0x80, 0x00}}};

// Reference SPAD configuration before the map is written.
constexpr std::array<W, 5> kReferenceSpadSetup{
    {{0xFF, 0x01}, {0x4F, 0x00}, {0x4E, 0x2C}, {0xFF, 0x00}, {0xB6, 0xB4}}};

// Single-shot mode, then the stop variable cleared on page 1.
constexpr std::array<W, 6> kStopRanging{
    {{0x00, 0x01}, {0xFF, 0x01}, {0x00, 0x00}, {0x91, 0x00}, {0x00, 0x01}, {0xFF, 0x00}}};

constexpr std::uint8_t kSpadInfoTrigger = 0x83;
// How long the chip may take to fetch its SPAD information or to calibrate: polled up
// to this many times, this far apart.
constexpr int kChipStepPolls = 100;
// With 100 polls there are at most 99 pauses, so a step gets about 495 ms plus the time of the
// reads.
constexpr std::chrono::milliseconds kChipStepPollPause{5};
constexpr std::uint8_t kSpadInfo = 0x92;
constexpr std::uint8_t kStopVariableRegister = 0x91;
constexpr std::uint8_t kVhvCalibration = 0x40;
constexpr std::uint8_t kPhaseCalibration = 0x00;
constexpr int kInitializedTimeoutMs = 200;

}  // namespace

NUVLumoSensor::NUVLumoSensor(NUVcomm& commObj, std::uint8_t channel, std::uint8_t destinationModule,
                             bool debugEnable)
    : I2CDevice(commObj, channel, destinationModule, _ADDRESS_I2C_DEFAULT),
      _debug_enable(debugEnable) {
  setType("NUVLumoSensor");
}

void NUVLumoSensor::_debugPrint(const std::string& text) const {
  if (_debug_enable) std::cout << text << '\n' << std::flush;
}

void NUVLumoSensor::writeRegister(std::uint8_t reg, std::uint8_t value) {
  writeMultipleBytes(2, reg + (UInt128{value} << 8));
}

void NUVLumoSensor::writeShort(std::uint8_t reg, std::uint16_t value) {
  // The chip wants the high byte first while the transaction sends its low byte first, so the
  // halves swap places. Register 0x44 with 0x1234 becomes 0x341244, sent as 0x44, 0x12, 0x34.
  const UInt128 high = value >> 8;
  const UInt128 low = value & 0xFF;
  writeMultipleBytes(3, reg + (high << 8) + (low << 16));
}

std::uint16_t NUVLumoSensor::readRegister(std::uint8_t addr, int numBytes) {
  writeByte(addr);
  if (numBytes == 1) return readByte();
  const UInt128 bytes = readMultipleBytes(static_cast<std::uint8_t>(numBytes));
  // The first byte received sits lowest, so 0x12, 0x34 arrives as 0x3412 and is turned back into
  // 0x1234. Bytes past the second are dropped.
  return static_cast<std::uint16_t>(((bytes & 0xFF) << 8) | ((bytes >> 8) & 0xFF));
}

void NUVLumoSensor::writeAll(std::span<const LumoRegisterWrite> registerWrites) {
  // Table order matters, since a write to 0xFF changes which register the following entries reach.
  for (const auto& write : registerWrites) writeRegister(write.reg, write.value);
}

bool NUVLumoSensor::VL53L0X_check(std::uint8_t reg, std::uint8_t expected, int numBytes) {
  const std::uint16_t value = readRegister(reg, numBytes);
  if (value == expected) return true;
  _debugPrint("Register (" + hexText(reg) + ") expected (" + hexText(expected) + ") got (" +
              hexText(value) + ")");
  return false;
}

bool NUVLumoSensor::IsLumoDistanceSensor() {
  // The last check reads two bytes against 0x00, so it holds only when both registers, 0x61 and
  // 0x62, are zero.
  return VL53L0X_check(_IDENTIFICATION_MODEL_ID, 0xEE) && VL53L0X_check(0xC1, 0xAA) &&
         VL53L0X_check(0xC2, 0x10) && VL53L0X_check(_PRE_RANGE_CONFIG_SIGMA_THRESH_HI, 0x00, 2);
}

void NUVLumoSensor::readStopVariable() {
  writeAll(kOpenStopVariablePage);
  // startContinuous writes this value back before each start, so it has to be read before ranging
  // begins.
  _stop_variable = static_cast<std::uint8_t>(readRegister(kStopVariableRegister));
  _debugPrint("stop_variable: " + hexText(_stop_variable));
  writeAll(kCloseStopVariablePage);
}

void NUVLumoSensor::selectReferenceSpads() {
  LumoSpadMap factoryMap{};
  // The index is set once. The single-byte reads below rely on the chip advancing it after each
  // byte.
  writeByte(_GLOBAL_CONFIG_SPAD_ENABLES_REF_0);
  for (std::size_t i = 0; i < factoryMap.size(); ++i) {
    factoryMap[i] = readByte();
    _debugPrint("SPAD[" + std::to_string(i) + "]: " + hexText(factoryMap[i]));
  }
  writeAll(kReferenceSpadSetup);

  _debugPrint("first_spad_to_enable: " + std::to_string(firstSpadToEnable(_spad_type_is_aperture)));
  // Count and type come from getSpadInfo, which must have run before. Until then they are still 0
  // and false.
  const LumoSpadSelection selection =
      nuv::selectReferenceSpads(factoryMap, _spad_count, _spad_type_is_aperture);
  for (const auto& line : selection.trace) _debugPrint(line);

  // The register index followed by the six map bytes, in one transaction.
  UInt128 transaction = _GLOBAL_CONFIG_SPAD_ENABLES_REF_0;
  for (std::size_t i = 0; i < selection.map.size(); ++i) {
    // Byte i lands one place above the register index: map byte 0 in bits 8 to 15, byte 5 in bits
    // 48 to 55, seven bytes in total.
    transaction |= UInt128{selection.map[i]} << (8 * (i + 1));
  }
  writeMultipleBytes(static_cast<std::uint8_t>(selection.map.size() + 1), transaction);
}

void NUVLumoSensor::configureInterrupt() {
  writeRegister(_SYSTEM_INTERRUPT_CONFIG_GPIO, 0x04);  // new sample ready
  // The mask 0xEF clears only bit 4, the polarity, and keeps the other bits as the chip had them.
  const auto activeLow = static_cast<std::uint8_t>(readRegister(_GPIO_HV_MUX_ACTIVE_HIGH) & 0xEF);
  writeRegister(_GPIO_HV_MUX_ACTIVE_HIGH, activeLow);
  // Drops an interrupt that is already pending, so the first calibration does not take it for its
  // own completion.
  writeRegister(_SYSTEM_INTERRUPT_CLEAR, 0x01);
}

bool NUVLumoSensor::calibrate() {
  writeRegister(_SYSTEM_SEQUENCE_CONFIG, 0xE8);
  // Each calibration runs with only its own step selected, 0x01 for the first and 0x02 for the
  // second. The setting 0xE8 for normal ranging returns only after both succeed, so a failure
  // leaves the single step selected.
  writeRegister(_SYSTEM_SEQUENCE_CONFIG, 0x01);
  if (!performSingleRefCalibration(kVhvCalibration)) {
    _debugPrint("performSingleRefCalibration(0x40) returned False");
    return false;
  }
  writeRegister(_SYSTEM_SEQUENCE_CONFIG, 0x02);
  if (!performSingleRefCalibration(kPhaseCalibration)) {
    _debugPrint("performSingleRefCalibration(0x00) returned False");
    return false;
  }
  writeRegister(_SYSTEM_SEQUENCE_CONFIG, 0xE8);
  return true;
}

bool NUVLumoSensor::initialize() {
  try {
    writeRegister(0x88, 0x00);  // I2C standard mode
    readStopVariable();

    // Disable the signal-rate checks of the MSRC and pre-range steps.
    const auto msrcControl = static_cast<std::uint8_t>(readRegister(_MSRC_CONFIG_CONTROL) | 0x12);
    _debugPrint("_MSRC_CONFIG_CONTROL | 0x12: " + hexText(msrcControl));
    writeRegister(_MSRC_CONFIG_CONTROL, msrcControl);

    _debugPrint("Initial signal rate: " + realText(getSignalRateLimit()));
    setSignalRateLimit(0.25);
    _debugPrint("New signal rate: " + realText(getSignalRateLimit()));

    writeRegister(_SYSTEM_SEQUENCE_CONFIG, 0xFF);
    // Must come before selectReferenceSpads, which builds its map from the count and type fetched
    // here.
    if (!getSpadInfo()) {
      _debugPrint("FATAL: getSpadInfo() returned False");
      return false;
    }
    selectReferenceSpads();
    writeAll(kLumoTuningSettings);
    configureInterrupt();
    if (!calibrate()) return false;

    // The timeout starts at 0, with which a range read would give up almost at once if no sample
    // was waiting.
    setTimeout(kInitializedTimeoutMs);
    startContinuous();
    return true;
  } catch (const LinkError&) {
    return false;
  }
}

bool NUVLumoSensor::setSignalRateLimit(double limit_Mcps) {
  if (!signalRateLimitIsValid(limit_Mcps)) {
    std::cout << "Invalid Signal Rate: " << realText(limit_Mcps) << '\n' << std::flush;
  }
  writeShort(_FINAL_RANGE_CONFIG_MIN_COUNT_RATE_RTN_LIMIT, encodeSignalRateLimit(limit_Mcps));
  return true;
}

double NUVLumoSensor::getSignalRateLimit() {
  return decodeSignalRateLimit(readRegister(_FINAL_RANGE_CONFIG_MIN_COUNT_RATE_RTN_LIMIT, 2));
}

bool NUVLumoSensor::getSpadInfo() {
  writeAll(kOpenSpadInfoPage);
  // Sets bit 2 of 0x83 for the duration of the memory access. The mask 0xFB further down clears
  // the same bit again.
  writeRegister(kSpadInfoTrigger, static_cast<std::uint8_t>(readRegister(kSpadInfoTrigger) | 0x04));
  writeAll(kTriggerSpadInfoRead);
  // The chip fetches the information from its memory; 0x83 turns non-zero when it has.
  if (!waitForChip([this] { return readRegister(kSpadInfoTrigger) != 0; })) return false;
  writeRegister(kSpadInfoTrigger, 0x01);

  const std::uint16_t info = readRegister(kSpadInfo);
  // The low seven bits are the count and bit 7 is the type: 0xA5 means 37 SPADs of the aperture
  // type.
  _spad_count = info & 0x7F;
  _spad_type_is_aperture = ((info >> 7) & 1) != 0;
  _debugPrint("SPAD INFO: Scout: " + std::to_string(_spad_count) +
              " type is aperture: " + boolText(_spad_type_is_aperture));

  writeAll(kEndSpadInfoRead);
  writeRegister(kSpadInfoTrigger, static_cast<std::uint8_t>(readRegister(kSpadInfoTrigger) & 0xFB));
  writeAll(kCloseSpadInfoPage);
  return true;
}

NUVLumoSensor::SequenceStepEnables NUVLumoSensor::getSequenceStepEnables() {
  return decodeSequenceStepEnables(
      static_cast<std::uint8_t>(readRegister(_SYSTEM_SEQUENCE_CONFIG)));
}

NUVLumoSensor::SequenceStepTimeouts NUVLumoSensor::getSequenceStepTimeouts(
    const SequenceStepEnables& enables) {
  // The raw registers are collected first and decoded together, because the timeouts are counted
  // in units that depend on the pulse periods. The two range timeouts are 16 bits wide, the other
  // registers one byte.
  LumoTimeoutRegisters registers;
  registers.preRangeVcselPeriod =
      static_cast<std::uint8_t>(readRegister(_PRE_RANGE_CONFIG_VCSEL_PERIOD));
  registers.msrcTimeout = static_cast<std::uint8_t>(readRegister(_MSRC_CONFIG_TIMEOUT_MACROP));
  registers.preRangeTimeout = readRegister(_PRE_RANGE_CONFIG_TIMEOUT_MACROP_HI, 2);
  registers.finalRangeVcselPeriod =
      static_cast<std::uint8_t>(readRegister(_FINAL_RANGE_CONFIG_VCSEL_PERIOD));
  registers.finalRangeTimeout = readRegister(_FINAL_RANGE_CONFIG_TIMEOUT_MACROP_HI, 2);
  return decodeSequenceStepTimeouts(enables, registers);
}

std::int64_t NUVLumoSensor::getVcselPulsePeriod(int vcselPeriodType) {
  if (vcselPeriodType == VcselPeriodPreRange) {
    return decodeVcselPeriod(
        static_cast<std::uint8_t>(readRegister(_PRE_RANGE_CONFIG_VCSEL_PERIOD)));
  }
  if (vcselPeriodType == VcselPeriodFinalRange) {
    return decodeVcselPeriod(
        static_cast<std::uint8_t>(readRegister(_FINAL_RANGE_CONFIG_VCSEL_PERIOD)));
  }
  return 255;
}

std::int64_t NUVLumoSensor::getMeasurementTimingBudget() {
  // The budget is worked out from the chip's current registers, not from the value stored by
  // setMeasurementTimingBudget.
  const SequenceStepEnables enables = getSequenceStepEnables();
  return measurementTimingBudget(enables, getSequenceStepTimeouts(enables));
}

bool NUVLumoSensor::setMeasurementTimingBudget(std::int64_t budget_us) {
  if (budget_us < kMinTimingBudgetUs) return false;
  const SequenceStepEnables enables = getSequenceStepEnables();
  const SequenceStepTimeouts timeouts = getSequenceStepTimeouts(enables);
  // With the final range step off there is no timeout to adjust, so nothing is written and the
  // stored budget keeps its earlier value.
  if (!enables.final_range) return true;
  // The final range gets the time that the other enabled steps leave over. An empty result means
  // they leave too little.
  const auto finalRangeMclks = finalRangeTimeoutForBudget(budget_us, enables, timeouts);
  if (!finalRangeMclks) return false;
  writeShort(_FINAL_RANGE_CONFIG_TIMEOUT_MACROP_HI, encodeTimeout(*finalRangeMclks));
  _measurement_timing_budget_us = budget_us;
  return true;
}

bool NUVLumoSensor::performSingleRefCalibration(std::uint8_t vhv_init_byte) {
  // Bit 0 starts the measurement and the argument adds the kind of calibration: 0x40 gives 0x41,
  // 0x00 gives 0x01.
  writeRegister(_SYSRANGE_START, static_cast<std::uint8_t>(0x01 | vhv_init_byte));
  // Stopping the calibration before the chip reports it done would leave it uncalibrated.
  if (!waitForChip([this] { return (readRegister(_RESULT_INTERRUPT_STATUS) & 0x07) != 0; })) {
    return false;
  }
  // The status has to be cleared here, or the wait of the next calibration would end at once on
  // this one's result.
  writeRegister(_SYSTEM_INTERRUPT_CLEAR, 0x01);
  writeRegister(_SYSRANGE_START, 0x00);
  return true;
}

bool NUVLumoSensor::waitForChip(const std::function<bool()>& done) {
  // The condition is tested before the first pause, so a chip that is already done costs no delay,
  // and no pause follows the last failed poll.
  for (int poll = 1; !done(); ++poll) {
    if (poll == kChipStepPolls) return false;
    comm().pauseOrThrow(kChipStepPollPause, "the wait for the distance sensor at " + describe());
  }
  return true;
}

void NUVLumoSensor::startContinuous() {
  // The stop variable register lies on page 1, so the page is opened around the write and closed
  // before _SYSRANGE_START is written on page 0.
  writeAll(kOpenStopVariablePage);
  writeRegister(kStopVariableRegister, _stop_variable);
  writeAll(kCloseStopVariablePage);
  _debugPrint("Starting Continuous Read!");
  writeRegister(_SYSRANGE_START, 0x02);  // back-to-back ranging
}

void NUVLumoSensor::stopContinuous() {
  writeAll(kStopRanging);
  _debugPrint("Stopping Continuous Read!");
}

void NUVLumoSensor::setTimeout(int timeout_ms) { _io_timeout = timeout_ms; }

int NUVLumoSensor::getTimeout() const { return _io_timeout; }

std::uint16_t NUVLumoSensor::readRangeContinuousMillimeters() {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  while ((readRegister(_RESULT_INTERRUPT_STATUS) & 0x07) == 0) {
    // The time is checked only after a poll found nothing, so a sample that is already waiting is
    // returned even with a timeout of 0. The interrupt is not cleared on a timeout, so a late
    // sample is left for the next call.
    if (Clock::now() - start > std::chrono::milliseconds(_io_timeout)) {
      _debugPrint("Read timeout!");
      return kRangeTimedOut;
    }
  }
  // The distance is the big-endian pair at 0x14 + 10 = 0x1E.
  const std::uint16_t distance = readRegister(_RESULT_RANGE_STATUS + 10, 2);
  // Clearing comes after the distance is read. If it were left out, the next call would find the
  // old status and not wait for a new sample.
  writeRegister(_SYSTEM_INTERRUPT_CLEAR, 0x01);
  return distance;
}

}  // namespace nuv
