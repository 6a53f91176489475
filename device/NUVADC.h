#pragma once

#include <cstdint>

#include "link/NUVcomm.h"
#include "protocol/ADCChannel.h"

namespace nuv {

// The hub's analog channels by what they measure. With raw mode 0 the voltage channels
// read in millivolts and the current channels in milliamperes.
inline constexpr std::uint8_t ADC_INPUT_CHANNEL_0 = ADC_0;
inline constexpr std::uint8_t ADC_INPUT_CHANNEL_1 = ADC_1;
inline constexpr std::uint8_t ADC_INPUT_CHANNEL_2 = ADC_2;
inline constexpr std::uint8_t ADC_INPUT_CHANNEL_3 = ADC_3;
inline constexpr std::uint8_t GPIO_CURRENT = ADC_GPIO;
inline constexpr std::uint8_t I2C_BUS_CURRENT = ADC_I2C;
inline constexpr std::uint8_t SERVO_CURRENT = ADC_Servo;
inline constexpr std::uint8_t BATTERY_CURRENT = ADC_Battery;
inline constexpr std::uint8_t MOTOR_CHANNEL_0_CURRENT = ADC_Motor0;
inline constexpr std::uint8_t MOTOR_CHANNEL_1_CURRENT = ADC_Motor1;
inline constexpr std::uint8_t MOTOR_CHANNEL_2_CURRENT = ADC_Motor2;
inline constexpr std::uint8_t MOTOR_CHANNEL_3_CURRENT = ADC_Motor3;
inline constexpr std::uint8_t VOLTAGE_5V_MONITOR = ADC_5VMonitor;
inline constexpr std::uint8_t VOLTAGE_BATTERY_MONITOR = ADC_BatteryMonitor;
inline constexpr std::uint8_t CONTROLLER_TEMPERATURE = ADC_CPUTemp;

// The unit of a channel's reading with raw mode 0: "mV" for the voltage channels, "mA" for
// the current channels, "°C" for the controller temperature; empty for a channel the hub
// does not have.
const char* adcChannelUnit(std::uint8_t adcChannel);

// One GetADC exchange: the reading of an analog channel, unsigned. A non-zero rawMode
// asks for the unconverted reading. Throws LinkError without a GetADC answer.
std::uint16_t getADC(NUVcomm& commObj, std::uint8_t destination, std::uint8_t adcChannel,
                     std::uint8_t rawMode);

// One analog channel of one hub: millivolts or milliamperes, as above, unless raw.
// Threads: it sends through the NUVcomm it was given, which serves one thread at a time, so
// it is called on that NUVcomm's thread only (the console's hub I/O thread, nuvctl's main
// thread, the thread holding a Python Bus).
class ADCPin {
 public:
  // Sends nothing. `commObj` is shared and must outlive the pin.
  ADCPin(NUVcomm& commObj, std::uint8_t channel, std::uint8_t destinationModule);

  void setDestination(std::uint8_t destinationModule);
  [[nodiscard]] std::uint8_t getDestination() const;
  void setChannel(std::uint8_t channel);
  [[nodiscard]] std::uint8_t getChannel() const;

  // The channel's reading; see the free getADC.
  std::uint16_t getADC(std::uint8_t rawMode);

 private:
  NUVcomm* commObj_;
  std::uint8_t channel_;
  std::uint8_t destinationModule_;
};

}  // namespace nuv
