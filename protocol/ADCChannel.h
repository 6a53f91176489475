#pragma once

#include <cstdint>

namespace nuv {

// The analog channels a GetADC request selects.
enum ADCChannel : std::uint8_t {
  ADC_0 = 0,  // the four analog inputs
  ADC_1 = 1,
  ADC_2 = 2,
  ADC_3 = 3,
  ADC_GPIO = 4,  // currents of the digital pins, I2C buses, servos and battery
  ADC_I2C = 5,
  ADC_Servo = 6,
  ADC_Battery = 7,
  ADC_Motor0 = 8,  // motor n's current is on ADC_Motor0 + n
  ADC_Motor1 = 9,
  ADC_Motor2 = 10,
  ADC_Motor3 = 11,
  ADC_5VMonitor = 12,
  ADC_BatteryMonitor = 13,
  ADC_CPUTemp = 14,
};

}  // namespace nuv
