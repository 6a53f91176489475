/*
 * Reads a hub's analog channels, one exchange per reading; ADCPin only stores the hub and channel
 * and passes them to the free getADC.
 */
#include "device/NUVADC.h"

#include "protocol/NUVmessages.h"

namespace nuv {

const char* adcChannelUnit(std::uint8_t adcChannel) {
  // Each test relies on those before it, so the channel numbers must ascend in this order: inputs,
  // currents, voltage monitors.
  if (adcChannel <= ADC_INPUT_CHANNEL_3) return "mV";
  if (adcChannel <= MOTOR_CHANNEL_3_CURRENT) return "mA";
  if (adcChannel <= VOLTAGE_BATTERY_MONITOR) return "mV";
  if (adcChannel == CONTROLLER_TEMPERATURE) return "°C";
  return "";
}

std::uint16_t getADC(NUVcomm& commObj, std::uint8_t destination, std::uint8_t adcChannel,
                     std::uint8_t rawMode) {
  GetADC message;
  message.payload.adcChannel = adcChannel;
  message.payload.rawMode = rawMode;
  return commObj.ask<GetADC_RSP>(message, destination, [](const auto& answer) {
    // Unsigned, so 0x8000 reads as 32768, not as a negative number.
    return static_cast<std::uint16_t>(answer.adcValue.toUnsigned());
  });
}

ADCPin::ADCPin(NUVcomm& commObj, std::uint8_t channel, std::uint8_t destinationModule)
    : commObj_(&commObj), channel_(channel), destinationModule_(destinationModule) {}

void ADCPin::setDestination(std::uint8_t destinationModule) {
  destinationModule_ = destinationModule;
}
std::uint8_t ADCPin::getDestination() const { return destinationModule_; }
void ADCPin::setChannel(std::uint8_t channel) { channel_ = channel; }
std::uint8_t ADCPin::getChannel() const { return channel_; }

std::uint16_t ADCPin::getADC(std::uint8_t rawMode) {
  // The qualifier is needed: inside the class, the member getADC hides the free one.
  return nuv::getADC(*commObj_, destinationModule_, channel_, rawMode);
}

}  // namespace nuv
