#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "device/NUVADC.h"
#include "link/ExchangeResult.h"
#include "link/NUVcomm.h"

namespace nuv {

// Fixed-point scale of PID coefficients on the wire: 16 fractional bits.
inline constexpr double Q16 = 65536.0;

// Motor modes; the PID loops are selected by the same numbers.
inline constexpr std::uint8_t MODE_CONSTANT_POWER = 0;
inline constexpr std::uint8_t MODE_CONSTANT_VELOCITY = 1;
inline constexpr std::uint8_t MODE_POSITION_TARGET = 2;
inline constexpr std::uint8_t MODE_CONSTANT_CURRENT = 3;

// What a motor does at zero power.
inline constexpr std::uint8_t BRAKE_AT_ZERO = 0;
inline constexpr std::uint8_t FLOAT_AT_ZERO = 1;

// Position of motor 0's velocity among the fields of GetBulkInputData_RSP.
inline constexpr std::size_t VELOCITY_OFFSET = 6;
// ADC channel of motor 0's current; motor n's is CURRENT_OFFSET + n.
inline constexpr std::uint8_t CURRENT_OFFSET = MOTOR_CHANNEL_0_CURRENT;

struct PIDCoefficients {
  double p;
  double i;
  double d;
};

// The hub's motor commands, one exchange each. Values go into their fields unchanged:
// fractions are truncated toward zero and negative values travel as two's complement.
// Getters return the fields unsigned, except the encoder position, and throw LinkError
// when the answer is not their response. Setters ignore the outcome. Units as for Motor.
// Threads: each sends through `commObj`, so each is called on the one thread that uses that
// NUVcomm (NUVcomm serves one thread at a time).

void setMotorChannelMode(NUVcomm& commObj, std::uint8_t destination, std::uint8_t motorChannel,
                         std::uint8_t motorMode, std::uint8_t floatAtZero);
// (motorChannelMode, floatAtZero)
std::pair<std::uint8_t, std::uint8_t> getMotorChannelMode(NUVcomm& commObj,
                                                          std::uint8_t destination,
                                                          std::uint8_t motorChannel);
void setMotorChannelEnable(NUVcomm& commObj, std::uint8_t destination, std::uint8_t motorChannel,
                           std::uint8_t enabled);
std::uint8_t getMotorChannelEnable(NUVcomm& commObj, std::uint8_t destination,
                                   std::uint8_t motorChannel);
void setMotorChannelCurrentAlertLevel(NUVcomm& commObj, std::uint8_t destination,
                                      std::uint8_t motorChannel, double currentLimit);
std::uint16_t getMotorChannelCurrentAlertLevel(NUVcomm& commObj, std::uint8_t destination,
                                               std::uint8_t motorChannel);
void resetMotorEncoder(NUVcomm& commObj, std::uint8_t destination, std::uint8_t motorChannel);
void setMotorConstantPower(NUVcomm& commObj, std::uint8_t destination, std::uint8_t motorChannel,
                           double powerLevel);
std::uint16_t getMotorConstantPower(NUVcomm& commObj, std::uint8_t destination,
                                    std::uint8_t motorChannel);
void setMotorTargetVelocity(NUVcomm& commObj, std::uint8_t destination, std::uint8_t motorChannel,
                            double velocity);
std::uint16_t getMotorTargetVelocity(NUVcomm& commObj, std::uint8_t destination,
                                     std::uint8_t motorChannel);
void setMotorTargetPosition(NUVcomm& commObj, std::uint8_t destination, std::uint8_t motorChannel,
                            double position, double atTargetTolerance);
// (targetPosition, atTargetTolerance)
std::pair<std::uint32_t, std::uint16_t> getMotorTargetPosition(NUVcomm& commObj,
                                                               std::uint8_t destination,
                                                               std::uint8_t motorChannel);
std::uint8_t getMotorAtTarget(NUVcomm& commObj, std::uint8_t destination,
                              std::uint8_t motorChannel);
// The encoder count, signed.
std::int32_t getMotorEncoderPosition(NUVcomm& commObj, std::uint8_t destination,
                                     std::uint8_t motorChannel);
// Each coefficient goes out as coefficient * Q16, truncated toward zero.
void setMotorPIDCoefficients(NUVcomm& commObj, std::uint8_t destination, std::uint8_t motorChannel,
                             std::uint8_t mode, double p, double i, double d);
// Each field read unsigned and divided by Q16: negative coefficients do not come back.
PIDCoefficients getMotorPIDCoefficients(NUVcomm& commObj, std::uint8_t destination,
                                        std::uint8_t motorChannel, std::uint8_t mode);
// The answer, known to be a GetBulkPIDData_RSP.
ExchangeResult getBulkPIDData(NUVcomm& commObj, std::uint8_t destination,
                              std::uint8_t motorChannel);

void setCurrentPIDCoefficients(NUVcomm& commObj, std::uint8_t destination,
                               std::uint8_t motorChannel, double p, double i, double d);
void setVelocityPIDCoefficients(NUVcomm& commObj, std::uint8_t destination,
                                std::uint8_t motorChannel, double p, double i, double d);
void setPositionPIDCoefficients(NUVcomm& commObj, std::uint8_t destination,
                                std::uint8_t motorChannel, double p, double i, double d);
PIDCoefficients getCurrentPIDCoefficients(NUVcomm& commObj, std::uint8_t destination,
                                          std::uint8_t motorChannel);
PIDCoefficients getVelocityPIDCoefficients(NUVcomm& commObj, std::uint8_t destination,
                                           std::uint8_t motorChannel);
PIDCoefficients getPositionPIDCoefficients(NUVcomm& commObj, std::uint8_t destination,
                                           std::uint8_t motorChannel);

// One DC motor channel of one hub, with the ADC channel of its current.
//
// Units: power is a signed level, negative for the opposite direction, full power at
// +-32767 (the console's slider sends -32000 to 32000). Velocity, the target's and the
// measured one, is in encoder counts per second; positions and the at-target tolerance in
// encoder counts. The current, the current limit and the target current are in
// milliamperes. Getters return the field as it came, unsigned, but getPosition and
// getVelocity: a negative power or target reads back as its two's complement.
// Threads: it sends through the NUVcomm it was given, which serves one thread at a time, so
// it is called on that NUVcomm's thread only (the console's hub I/O thread, nuvctl's main
// thread, the thread holding a Python Bus).
class Motor {
 public:
  // Sends nothing. `commObj` is shared and must outlive the motor.
  Motor(NUVcomm& commObj, std::uint8_t channel, std::uint8_t destinationModule);

  // Moves the current reading to the new hub as well.
  void setDestination(std::uint8_t destinationModule);
  [[nodiscard]] std::uint8_t getDestination() const;
  // The current reading stays on the ADC channel chosen at construction.
  void setChannel(std::uint8_t channel);
  [[nodiscard]] std::uint8_t getChannel() const;

  void setMode(std::uint8_t mode, std::uint8_t zeroFloat);
  std::pair<std::uint8_t, std::uint8_t> getMode();
  void enable();
  void disable();
  std::uint8_t isEnabled();
  void setCurrentLimit(double limit);
  std::uint16_t getCurrentLimit();
  void resetEncoder();
  void setPower(double powerLevel);
  std::uint16_t getPower();
  // The current loop's target travels as the current alert level.
  void setTargetCurrent(double current);
  std::uint16_t getTargetCurrent();
  void setTargetVelocity(double velocity);
  std::uint16_t getTargetVelocity();
  void setTargetPosition(double position, double tolerance);
  std::pair<std::uint32_t, std::uint16_t> getTargetPosition();
  std::uint8_t isAtTarget();
  // The encoder count, signed.
  std::int32_t getPosition();
  void resetPosition();
  // The signed velocity from the hub's bulk input data.
  std::int16_t getVelocity();
  // Milliamperes.
  std::uint16_t getCurrent();
  void setCurrentPID(double p, double i, double d);
  PIDCoefficients getCurrentPID();
  void setVelocityPID(double p, double i, double d);
  PIDCoefficients getVelocityPID();
  void setPositionPID(double p, double i, double d);
  PIDCoefficients getPositionPID();
  ExchangeResult getBulkPIDData();
  // Constant power, float at zero, power 0, enabled: three exchanges.
  void init();

 private:
  std::uint8_t channel_;
  std::uint8_t destinationModule_;
  NUVcomm* commObj_;
  ADCPin motorCurrent_;
};

}  // namespace nuv
