// The checks of the hub itself: firmware, status, monitors and digital pins.

#include "selftest/HubChecks.h"

#include "device/ModuleStatus.h"
#include "device/NUVADC.h"
#include "device/NUVDIO.h"
#include "device/NUVModule.h"
#include "link/Acknowledgement.h"
#include "protocol/NUVmessages.h"
#include "protocol/NumberText.h"

namespace nuv::selftest {

std::optional<LinkError> acknowledgementFailure(const NUVcomm& comm, const std::string& request) {
  // This looks at the latest exchange of `comm` alone, so call it before the next one; otherwise
  // `request` would name the wrong exchange.
  const auto failure = unacknowledged(comm.lastOutcome());
  if (!failure) return std::nullopt;
  return LinkError(failure->reason, failure->about(request));
}

void requireAcknowledged(const NUVcomm& comm, const std::string& request) {
  if (auto failure = acknowledgementFailure(comm, request)) throw *failure;
}

std::string hexByte(std::int64_t value) {
  // Keeps the low 8 bits only: 0x128 gives "0x28".
  const auto byte = static_cast<std::uint8_t>(value);
  return "0x" + toHexText({&byte, 1}, "");
}

std::string channelOfHub(const std::string& channel, int number, std::uint8_t address) {
  return channel + " " + std::to_string(number) + " of hub " + std::to_string(address);
}

Measurement measurementOf(const CheckContext& context, LimitId limit, double value) {
  const LimitInfo& info = limitInfo(limit);
  return {std::string(info.name), value, std::string(info.unit), context.options.limits[limit]};
}

Finding firmwareCheck(const CheckContext& context, std::string& version) {
  version = readVersionText(context.comm, context.address);
  // An empty text passes too. It is shown as "(empty)", while `version` itself stays empty for the
  // caller.
  return {Verdict::Pass, version.empty() ? "(empty)" : version, ""};
}

Finding moduleStatusCheck(const CheckContext& context) {
  const auto status = readModuleStatus(context.comm, context.address);
  std::string note;
  // The timeout is tested first because its note says more than the general one. A motor alert
  // present at the same time still shows in the measured text, and the verdict depends on clear()
  // alone.
  if (status.keepAliveTimedOut()) {
    note = "the hub says " + kKeepAliveTimedOutText + " (this read cleared it)";
  } else if (!status.clear()) {
    note = "the hub reports an alert (this read cleared it)";
  }
  return {status.clear() ? Verdict::Pass : Verdict::Fail,
          "status " + hexByte(status.word) + ", motor alerts " + hexByte(status.motorAlerts), note};
}

Finding monitorCheck(const CheckContext& context, std::uint8_t adcChannel, LimitId limit) {
  const double reading = ADCPin(context.comm, adcChannel, context.address).getADC(0);
  // The same limits go into the measurement through measurementOf(), so the verdict and the range
  // reported with it agree.
  const bool within = context.options.limits[limit].contains(reading);
  return {within ? Verdict::Pass : Verdict::Fail,
          numberText(reading) + " " + std::string(limitInfo(limit).unit),
          within ? "" : "out of range (ADC channel " + std::to_string(adcChannel) + ")",
          {measurementOf(context, limit, reading)}};
}

Finding digitalPinsCheck(const CheckContext& context) {
  std::string levels;
  for (std::uint8_t pin = 0; pin < Module::kDigitalPins; ++pin) {
    // One read per pin, with pin 0 leftmost: if pin 2 alone reads 1, the text begins "001". The
    // levels are recorded, not judged, so this check passes unless a read throws.
    levels += std::to_string(getSingleDIOInput(context.comm, context.address, pin));
  }
  return {Verdict::Pass, levels, "levels of pins 0 to " + std::to_string(Module::kDigitalPins - 1)};
}

}  // namespace nuv::selftest
