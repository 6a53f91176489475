/*
 * Gives names to the register indices of the inertial sensor and to the values written into its
 * control registers, all as compile-time bytes. An index goes to the register calls of IMU, which
 * read one byte, a pair starting at the LSB index, or three pairs from one six-byte read, so the
 * consecutive numbering is part of how those reads work. Indices and values share one plain type,
 * so the compiler accepts a mode where an index belongs. The indices of the last group mean
 * something else on page 0, so the selected page decides what a number reaches.
 */
#pragma once

#include <cstdint>

namespace nuv {

// Register map of the hub's inertial measurement unit (page 0 unless noted). Data
// registers come as LSB/MSB pairs at consecutive addresses, axes in the order X, Y, Z.

// Identity and versions.
inline constexpr std::uint8_t CHIP_ID = 0x00;
inline constexpr std::uint8_t ACC_ID = 0x01;
inline constexpr std::uint8_t MAG_ID = 0x02;
inline constexpr std::uint8_t GYR_ID = 0x03;
inline constexpr std::uint8_t SOFTWARE_VERSION_LSB = 0x04;
inline constexpr std::uint8_t SOFTWARE_VERSION_MSB = 0x05;
inline constexpr std::uint8_t BOOTLOADER_VERSION = 0x06;
// Decides which page the other indices refer to. Indices 8 to 31 are named on both pages: 8 is
// ACC_DATA_X_LSB on page 0 and ACC_CONFIG on page 1. Code that selects page 1 must select page 0
// again before sensor data is read, or the data getters return configuration bytes.
inline constexpr std::uint8_t PAGE_ID = 0x07;

// Raw sensor axes.
inline constexpr std::uint8_t ACC_DATA_X_LSB = 0x08;
// The high byte carries the sign: with 0x9C in the LSB and 0xFF here, the pair is 0xFF9C, which is
// -100 as a signed 16-bit value.
inline constexpr std::uint8_t ACC_DATA_X_MSB = 0x09;
// Each axis starts two indices after the one before, so a six-byte read from 0x08 ends at 0x0D and
// holds exactly X, Y and Z.
inline constexpr std::uint8_t ACC_DATA_Y_LSB = 0x0A;
inline constexpr std::uint8_t ACC_DATA_Y_MSB = 0x0B;
inline constexpr std::uint8_t ACC_DATA_Z_LSB = 0x0C;
inline constexpr std::uint8_t ACC_DATA_Z_MSB = 0x0D;
// Follows the last accelerometer byte without a gap, so a six-byte read that starts too late
// silently mixes values of two sensors.
inline constexpr std::uint8_t MAG_DATA_X_LSB = 0x0E;
inline constexpr std::uint8_t MAG_DATA_X_MSB = 0x0F;
inline constexpr std::uint8_t MAG_DATA_Y_LSB = 0x10;
inline constexpr std::uint8_t MAG_DATA_Y_MSB = 0x11;
inline constexpr std::uint8_t MAG_DATA_Z_LSB = 0x12;
inline constexpr std::uint8_t MAG_DATA_Z_MSB = 0x13;
inline constexpr std::uint8_t GYR_DATA_X_LSB = 0x14;
inline constexpr std::uint8_t GYR_DATA_X_MSB = 0x15;
inline constexpr std::uint8_t GYR_DATA_Y_LSB = 0x16;
inline constexpr std::uint8_t GYR_DATA_Y_MSB = 0x17;
inline constexpr std::uint8_t GYR_DATA_Z_LSB = 0x18;
inline constexpr std::uint8_t GYR_DATA_Z_MSB = 0x19;

// Fused data: Euler angles (heading, roll, pitch), quaternion (W, X, Y, Z), linear
// acceleration and gravity.
inline constexpr std::uint8_t EUL_H_LSB = 0x1A;
// A six-byte read from EUL_H_LSB yields heading, roll and pitch, the same order as the fields of
// EulerAngles. At 1/16 degree per count, 1440 counts are 90 degrees.
inline constexpr std::uint8_t EUL_H_MSB = 0x1B;
inline constexpr std::uint8_t EUL_R_LSB = 0x1C;
inline constexpr std::uint8_t EUL_R_MSB = 0x1D;
inline constexpr std::uint8_t EUL_P_LSB = 0x1E;
inline constexpr std::uint8_t EUL_P_MSB = 0x1F;
// The quaternion has four pairs, eight bytes from 0x20 to 0x27. A six-byte read from here stops
// after Y and leaves out Z.
inline constexpr std::uint8_t QUA_DATA_W_LSB = 0x20;
inline constexpr std::uint8_t QUA_DATA_W_MSB = 0x21;
inline constexpr std::uint8_t QUA_DATA_X_LSB = 0x22;
inline constexpr std::uint8_t QUA_DATA_X_MSB = 0x23;
inline constexpr std::uint8_t QUA_DATA_Y_LSB = 0x24;
inline constexpr std::uint8_t QUA_DATA_Y_MSB = 0x25;
inline constexpr std::uint8_t QUA_DATA_Z_LSB = 0x26;
inline constexpr std::uint8_t QUA_DATA_Z_MSB = 0x27;
// The same number as IMU_ADDRESS, but here it is a register index inside the chip, not an address
// on the bus.
inline constexpr std::uint8_t LIA_DATA_X_LSB = 0x28;
inline constexpr std::uint8_t LIA_DATA_X_MSB = 0x29;
inline constexpr std::uint8_t LIA_DATA_Y_LSB = 0x2A;
inline constexpr std::uint8_t LIA_DATA_Y_MSB = 0x2B;
inline constexpr std::uint8_t LIA_DATA_Z_LSB = 0x2C;
inline constexpr std::uint8_t LIA_DATA_Z_MSB = 0x2D;
// At the 1/100 m/s² per count used for gravity, a reading of 981 counts means 9.81 m/s².
inline constexpr std::uint8_t GRV_DATA_X_LSB = 0x2E;
inline constexpr std::uint8_t GRV_DATA_X_MSB = 0x2F;
inline constexpr std::uint8_t GRV_DATA_Y_LSB = 0x30;
inline constexpr std::uint8_t GRV_DATA_Y_MSB = 0x31;
inline constexpr std::uint8_t GRV_DATA_Z_LSB = 0x32;
inline constexpr std::uint8_t GRV_DATA_Z_MSB = 0x33;

// Status and control bytes.
inline constexpr std::uint8_t TEMP = 0x34;
inline constexpr std::uint8_t CALIB_STAT = 0x35;
inline constexpr std::uint8_t SELFTEST_RESULT = 0x36;
inline constexpr std::uint8_t INTR_STAT = 0x37;
inline constexpr std::uint8_t SYS_CLK_STAT = 0x38;
inline constexpr std::uint8_t SYS_STAT = 0x39;
inline constexpr std::uint8_t SYS_ERR = 0x3A;
// Takes the unit selection bits below, combined with OR into one byte. The scales given for the
// getters of IMU hold only for the units chosen here.
inline constexpr std::uint8_t UNIT_SEL = 0x3B;
inline constexpr std::uint8_t DATA_SELECT = 0x3C;
inline constexpr std::uint8_t OPR_MODE = 0x3D;
inline constexpr std::uint8_t PWR_MODE = 0x3E;
inline constexpr std::uint8_t SYS_TRIGGER = 0x3F;
inline constexpr std::uint8_t TEMP_SOURCE = 0x40;
inline constexpr std::uint8_t AXIS_MAP_CONFIG = 0x41;
inline constexpr std::uint8_t AXIS_MAP_SIGN = 0x42;

// Calibration: soft-iron matrix, offsets and radii.
inline constexpr std::uint8_t SIC_MATRIX_0_LSB = 0x43;
// Element n of the matrix has its LSB at 0x43 + 2n, so element 8 starts at 0x53.
inline constexpr std::uint8_t SIC_MATRIX_0_MSB = 0x44;
inline constexpr std::uint8_t SIC_MATRIX_1_LSB = 0x45;
inline constexpr std::uint8_t SIC_MATRIX_1_MSB = 0x46;
inline constexpr std::uint8_t SIC_MATRIX_2_LSB = 0x47;
inline constexpr std::uint8_t SIC_MATRIX_2_MSB = 0x48;
inline constexpr std::uint8_t SIC_MATRIX_3_LSB = 0x49;
inline constexpr std::uint8_t SIC_MATRIX_3_MSB = 0x4A;
inline constexpr std::uint8_t SIC_MATRIX_4_LSB = 0x4B;
inline constexpr std::uint8_t SIC_MATRIX_4_MSB = 0x4C;
inline constexpr std::uint8_t SIC_MATRIX_5_LSB = 0x4D;
inline constexpr std::uint8_t SIC_MATRIX_5_MSB = 0x4E;
inline constexpr std::uint8_t SIC_MATRIX_6_LSB = 0x4F;
inline constexpr std::uint8_t SIC_MATRIX_6_MSB = 0x50;
inline constexpr std::uint8_t SIC_MATRIX_7_LSB = 0x51;
inline constexpr std::uint8_t SIC_MATRIX_7_MSB = 0x52;
inline constexpr std::uint8_t SIC_MATRIX_8_LSB = 0x53;
inline constexpr std::uint8_t SIC_MATRIX_8_MSB = 0x54;
// The offsets of the three sensors lie back to back, six bytes each: 0x55 for the accelerometer,
// 0x5B for the magnetometer and 0x61 for the gyroscope.
inline constexpr std::uint8_t ACC_OFFSET_X_LSB = 0x55;
inline constexpr std::uint8_t ACC_OFFSET_X_MSB = 0x56;
inline constexpr std::uint8_t ACC_OFFSET_Y_LSB = 0x57;
inline constexpr std::uint8_t ACC_OFFSET_Y_MSB = 0x58;
inline constexpr std::uint8_t ACC_OFFSET_Z_LSB = 0x59;
inline constexpr std::uint8_t ACC_OFFSET_Z_MSB = 0x5A;
inline constexpr std::uint8_t MAG_OFFSET_X_LSB = 0x5B;
inline constexpr std::uint8_t MAG_OFFSET_X_MSB = 0x5C;
inline constexpr std::uint8_t MAG_OFFSET_Y_LSB = 0x5D;
inline constexpr std::uint8_t MAG_OFFSET_Y_MSB = 0x5E;
inline constexpr std::uint8_t MAG_OFFSET_Z_LSB = 0x5F;
inline constexpr std::uint8_t MAG_OFFSET_Z_MSB = 0x60;
inline constexpr std::uint8_t GYR_OFFSET_X_LSB = 0x61;
inline constexpr std::uint8_t GYR_OFFSET_X_MSB = 0x62;
inline constexpr std::uint8_t GYR_OFFSET_Y_LSB = 0x63;
inline constexpr std::uint8_t GYR_OFFSET_Y_MSB = 0x64;
inline constexpr std::uint8_t GYR_OFFSET_Z_LSB = 0x65;
inline constexpr std::uint8_t GYR_OFFSET_Z_MSB = 0x66;
inline constexpr std::uint8_t ACC_RADIUS_LSB = 0x67;
inline constexpr std::uint8_t ACC_RADIUS_MSB = 0x68;
inline constexpr std::uint8_t MAG_RADIUS_LSB = 0x69;
inline constexpr std::uint8_t MAG_RADIUS_MSB = 0x6A;

// Operating modes (OPR_MODE).
inline constexpr std::uint8_t CONFIGMODE = 0;
// Modes are plain numbers, not flags, and must not be combined: ACCONLY | MAGONLY is 3, which is
// GYROONLY, while ACCMAG is 4.
inline constexpr std::uint8_t ACCONLY = 1;
inline constexpr std::uint8_t MAGONLY = 2;
inline constexpr std::uint8_t GYROONLY = 3;
inline constexpr std::uint8_t ACCMAG = 4;
inline constexpr std::uint8_t ACCGYRO = 5;
inline constexpr std::uint8_t MAGGYRO = 6;
inline constexpr std::uint8_t AMG = 7;
inline constexpr std::uint8_t IMUMODE = 8;
inline constexpr std::uint8_t COMPASS = 9;
inline constexpr std::uint8_t M4G = 10;
inline constexpr std::uint8_t NDOF_FMC_OFF = 11;
inline constexpr std::uint8_t NDOF = 12;

// Power modes (PWR_MODE).
inline constexpr std::uint8_t NORMAL = 0;
// Power modes reuse the small numbers of the operating modes; 1 is LOW_POWER in PWR_MODE but
// ACCONLY in OPR_MODE.
inline constexpr std::uint8_t LOW_POWER = 1;
inline constexpr std::uint8_t SUSPEND = 2;

// Unit selection bits (UNIT_SEL).
inline constexpr std::uint8_t EUL_UNIT_DEG = 0;
// Each quantity has its own bit, and the zero constants stand for that bit left clear. Radians,
// degrees per second and mg together give 4 | 0 | 1 = 5.
inline constexpr std::uint8_t EUL_UNIT_RAD = 4;
inline constexpr std::uint8_t GYR_UNIT_DPS = 0;
inline constexpr std::uint8_t GYR_UNIT_RPS = 2;
inline constexpr std::uint8_t ACC_UNIT_MSS = 0;
inline constexpr std::uint8_t ACC_UNIT_MG = 1;

// Page 1: sensor configuration, interrupts and the unique identity.
inline constexpr std::uint8_t ACC_CONFIG = 8;
// These indices are written in decimal, unlike page 0, so convert before comparing: 16 here is
// 0x10 there.
inline constexpr std::uint8_t MAG_CONFIG = 9;
inline constexpr std::uint8_t GYR_CONFIG_0 = 10;
inline constexpr std::uint8_t GYR_CONFIG_1 = 11;
inline constexpr std::uint8_t ACC_SLEEP_CONFIG = 12;
inline constexpr std::uint8_t GYR_SLEEP_CONFIG = 13;
inline constexpr std::uint8_t INT_MSK = 15;
inline constexpr std::uint8_t INT_EN = 16;
inline constexpr std::uint8_t ACC_AM_THRES = 17;
inline constexpr std::uint8_t ACC_INT_SETTINGS = 18;
inline constexpr std::uint8_t ACC_HG_DURATION = 19;
inline constexpr std::uint8_t ACC_HG_THRES = 20;
inline constexpr std::uint8_t ACC_NM_THRES = 21;
inline constexpr std::uint8_t ACC_NM_SET = 22;
inline constexpr std::uint8_t GRYO_INT_SETTING = 23;
inline constexpr std::uint8_t GRYO_HR_X_SET = 24;
inline constexpr std::uint8_t GRYO_DUR_ = 25;
inline constexpr std::uint8_t GRYO_HR_Y_SET = 26;
inline constexpr std::uint8_t GRYO_DUR_Y = 27;
inline constexpr std::uint8_t GRYO_HR_Z_SET = 28;
inline constexpr std::uint8_t GRYO_DUR_Z = 29;
inline constexpr std::uint8_t GRYO_AM_THRES = 30;
inline constexpr std::uint8_t GRYO_AM_SET = 31;
// Both ends are included, so the identity is 95 - 80 + 1 = 16 bytes. On page 0 index 80 (0x50) is
// SIC_MATRIX_6_MSB.
inline constexpr std::uint8_t UNIQUE_ID_FIRST = 80;
inline constexpr std::uint8_t UNIQUE_ID_LAST = 95;

}  // namespace nuv
