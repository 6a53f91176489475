// Digital pins and ADC channels. Bit n of the all-pins bytes is pin n.

#include "sim/AnalogReadings.h"
#include "sim/CommandHelpers.h"

namespace nuv::sim {
namespace {

// Looks up the pin behind a request's number, or returns nullptr when the number is kPinCount or
// more. Each handler that takes a pin must test for null before use and turns it into a
// kBadChannel answer, leaving the hub unchanged.
DigitalPin* pinAt(CommandContext& c, const NUVBytes& pinNumber) {
  const std::size_t n = number(pinNumber);
  return n < kPinCount ? &c.hub.pins[n] : nullptr;
}

}  // namespace

void addPinCommands(CommandTable& table) {
  on<SetSingleDIOOutput>(table, [](CommandContext& c, const SetSingleDIOOutput_Payload& p) {
    DigitalPin* pin = pinAt(c, p.dioPin);
    if (pin == nullptr) return nack(NackCode::kBadChannel);
    // The level is stored whatever the pin's direction is, and SetDIODirection leaves it alone, so
    // a level set beforehand is kept when the direction changes.
    pin->outputLevel = p.value != 0;
    return ack();
  });
  on<SetAllDIOOutputs>(table, [](CommandContext& c, const SetAllDIOOutputs_Payload& p) {
    const std::size_t values = number(p.values);
    // Every pin is overwritten, not only those whose bit is set: values 0b101 makes the output
    // level of pins 0 and 2 high and of all the others low.
    for (std::size_t n = 0; n < kPinCount; ++n)
      c.hub.pins[n].outputLevel = ((values >> n) & 1) != 0;
    return ack();
  });
  on<SetDIODirection>(table, [](CommandContext& c, const SetDIODirection_Payload& p) {
    DigitalPin* pin = pinAt(c, p.dioPin);
    if (pin == nullptr) return nack(NackCode::kBadChannel);
    pin->isOutput = p.directionOutput != 0;
    return ack();
  });
  on<GetDIODirection>(table, [](CommandContext& c, const GetDIODirection_Payload& p) {
    const DigitalPin* pin = pinAt(c, p.dioPin);
    if (pin == nullptr) return nack(NackCode::kBadChannel);
    return respond<GetDIODirection_RSP>(
        [&](GetDIODirection_RSP_Payload& r) { r.directionOutput = pin->isOutput ? 1 : 0; });
  });
  on<GetSingleDIOInput>(table, [](CommandContext& c, const GetSingleDIOInput_Payload& p) {
    const DigitalPin* pin = pinAt(c, p.dioPin);
    if (pin == nullptr) return nack(NackCode::kBadChannel);
    return respond<GetSingleDIOInput_RSP>(
        [&](GetSingleDIOInput_RSP_Payload& r) { r.inputValue = pin->level() ? 1 : 0; });
  });
  on<GetAllDIOInputs>(table, [](CommandContext& c, const GetAllDIOInputs_Payload&) {
    return respond<GetAllDIOInputs_RSP>(
        [&](GetAllDIOInputs_RSP_Payload& r) { r.inputValues = c.hub.pinLevels(); });
  });
  // Raw mode returns the same reading: the hub converts either way.
  on<GetADC>(table, [](CommandContext& c, const GetADC_Payload& p) {
    const std::size_t channel = number(p.adcChannel);
    // The range is checked on the full number, before the cast below narrows it to 8 bits; a 256
    // cast first would pass as channel 0.
    if (channel >= kAdcChannelCount) return nack(NackCode::kBadChannel);
    return respond<GetADC_RSP>([&](GetADC_RSP_Payload& r) {
      r.adcValue = adcReading(c.hub, static_cast<std::uint8_t>(channel), c.now);
    });
  });
}

}  // namespace nuv::sim
