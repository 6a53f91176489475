#pragma once

#include <cstdint>

#include "link/ExchangeResult.h"
#include "link/NUVcomm.h"

namespace nuv {

// The hub's servo commands, one exchange each. Times are microseconds in 16-bit
// fields; fractions are truncated toward zero on the wire. Setters return the
// exchange result as it came; getters throw LinkError when the answer is not their
// response.
// Threads: each sends through `commObj`, so each is called on the one thread that uses that
// NUVcomm (NUVcomm serves one thread at a time).

ExchangeResult setServoConfiguration(NUVcomm& commObj, std::uint8_t destination,
                                     std::uint8_t servoChannel, double framePeriod);
std::uint16_t getServoConfiguration(NUVcomm& commObj, std::uint8_t destination,
                                    std::uint8_t servoChannel);
ExchangeResult setServoPulseWidth(NUVcomm& commObj, std::uint8_t destination,
                                  std::uint8_t servoChannel, double pulseWidth);
std::uint16_t getServoPulseWidth(NUVcomm& commObj, std::uint8_t destination,
                                 std::uint8_t servoChannel);
// enable: 1 on, 0 off.
ExchangeResult setServoEnable(NUVcomm& commObj, std::uint8_t destination, std::uint8_t servoChannel,
                              std::uint8_t enable);
std::uint8_t getServoEnable(NUVcomm& commObj, std::uint8_t destination, std::uint8_t servoChannel);

// One servo output of one hub. Its setters drop the exchange result. Frame period and pulse
// width are in microseconds.
// Threads: it sends through the NUVcomm it was given, which serves one thread at a time, so
// it is called on that NUVcomm's thread only (the console's hub I/O thread, nuvctl's main
// thread, the thread holding a Python Bus).
class Servo {
 public:
  static constexpr double kDefaultFramePeriod_us = 20000;

  // Sends nothing. `commObj` is shared and must outlive the servo.
  Servo(NUVcomm& commObj, std::uint8_t channel, std::uint8_t destinationModule);

  void setDestination(std::uint8_t destinationModule);
  [[nodiscard]] std::uint8_t getDestination() const;
  void setChannel(std::uint8_t channel);
  [[nodiscard]] std::uint8_t getChannel() const;

  void setPeriod(double period);
  std::uint16_t getPeriod();
  void setPulseWidth(double pulseWidth);
  std::uint16_t getPulseWidth();
  void enable();
  void disable();
  std::uint8_t isEnabled();
  // The 20 ms frame period; pulse width and enable stay as the hub has them.
  void init();

 private:
  NUVcomm* commObj_;
  std::uint8_t destinationModule_;
  std::uint8_t channel_;
};

}  // namespace nuv
