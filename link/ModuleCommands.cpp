// The hub-wide commands of NUVcomm: each builds one message, runs one exchange and
// returns the answer's field, the exchange result, or nothing.

#include <algorithm>

#include "link/NUVcomm.h"
#include "protocol/NUVmessages.h"

namespace nuv {
namespace {

// The characters of a text, first character as the least significant byte.
void setText(NUVBytes& field, std::string_view text) {
  // Text longer than the field is cut to the field's size, and shorter text passes only its own
  // bytes: "AB" gives 0x41 as byte 0 and 0x42 as byte 1. No terminator is added.
  const auto* first = reinterpret_cast<const std::uint8_t*>(text.data());
  field.setBytes({first, std::min(text.size(), field.numBytes())});
}

}  // namespace

NUVBytes NUVcomm::getModuleStatus(std::uint8_t destination) {
  GetModuleStatus message;
  // Each call sends clearStatus as 1, so a caller cannot choose to read without it; only
  // motorAlerts of the answer is passed on.
  message.payload.clearStatus = 1;
  return ask<GetModuleStatus_RSP>(message, destination,
                                  [](const auto& answer) { return answer.motorAlerts; });
}

// Runs under the policy in force and is counted in the hub's health, unlike the guard's own
// keep-alives, which go out once and skip the counts.
ExchangeResult NUVcomm::keepAlive(std::uint8_t destination) {
  KeepAlive message;
  return sendAndReceive(message, destination);
}

// The result is dropped here, as in the other void commands: silence, a NACK or a cancelled
// exchange shows only in what sendAndReceive records, such as lastOutcome_.
void NUVcomm::failSafe(std::uint8_t destination) {
  FailSafe message;
  sendAndReceive(message, destination);
}

void NUVcomm::setNewModuleAddress(std::uint8_t destination, std::uint8_t moduleAddress) {
  SetNewModuleAddress message;
  // The message is still addressed to the hub's present number; the new one travels only in the
  // payload.
  message.payload.moduleAddress = moduleAddress;
  sendAndReceive(message, destination);
}

std::pair<NUVBytes, NUVBytes> NUVcomm::queryInterface(std::uint8_t destination,
                                                      std::string_view interfaceName) {
  QueryInterface message;
  // A name longer than the field goes out cut. The pair returned holds packetID first and
  // numValues second.
  setText(message.payload.interfaceName, interfaceName);
  return ask<QueryInterface_RSP>(message, destination, [](const auto& answer) {
    return std::pair<NUVBytes, NUVBytes>(answer.packetID, answer.numValues);
  });
}

void NUVcomm::setModuleLEDColor(std::uint8_t destination, std::uint8_t redPower,
                                std::uint8_t greenPower, std::uint8_t bluePower) {
  SetModuleLEDColor message;
  message.payload.redPower = redPower;
  message.payload.greenPower = greenPower;
  message.payload.bluePower = bluePower;
  sendAndReceive(message, destination);
}

std::tuple<NUVBytes, NUVBytes, NUVBytes> NUVcomm::getModuleLEDColor(std::uint8_t destination) {
  GetModuleLEDColor message;
  return ask<GetModuleLEDColor_RSP>(message, destination, [](const auto& answer) {
    return std::tuple<NUVBytes, NUVBytes, NUVBytes>(answer.redPower, answer.greenPower,
                                                    answer.bluePower);
  });
}

void NUVcomm::setModuleLEDPattern(std::uint8_t destination, const LEDPattern& stepArray) {
  SetModuleLEDPattern message;
  // rgbtStep0..rgbtStep14 take the pattern's steps; rgbtStep15 stays 0.
  const auto steps = message.payloadRecord().getOrderedMembers();
  // The members are pointers into message, so writing through them fills the payload; the record's
  // order must therefore keep step k at position k.
  for (std::size_t k = 0; k < LEDPattern::kSteps; ++k) *steps[k] = stepArray.patt[k];
  sendAndReceive(message, destination);
}

ExchangeResult NUVcomm::getModuleLEDPattern(std::uint8_t destination) {
  GetModuleLEDPattern message;
  return sendAndReceive(message, destination);
}

void NUVcomm::debugLogLevel(std::uint8_t destination, std::uint8_t groupNumber,
                            std::uint8_t verbosityLevel) {
  DebugLogLevel message;
  message.payload.groupNumber = groupNumber;
  message.payload.verbosityLevel = verbosityLevel;
  sendAndReceive(message, destination);
}

// Like the other bulk getters, hands back the whole result rather than a field, so the caller must
// first tell an answer from a NACK, silence, cancellation or a serial fault.
ExchangeResult NUVcomm::getBulkInputData(std::uint8_t destination) {
  GetBulkInputData message;
  return sendAndReceive(message, destination);
}

void NUVcomm::phoneChargeControl(std::uint8_t destination, std::uint8_t enable) {
  PhoneChargeControl message;
  message.payload.enable = enable;
  sendAndReceive(message, destination);
}

NUVBytes NUVcomm::phoneChargeQuery(std::uint8_t destination) {
  PhoneChargeQuery message;
  return ask<PhoneChargeQuery_RSP>(message, destination,
                                   [](const auto& answer) { return answer.enable; });
}

void NUVcomm::injectDataLogHint(std::uint8_t destination, std::uint8_t length,
                                std::string_view hintText) {
  InjectDataLogHint message;
  // length is sent as given and not taken from hintText, which setText may cut; the caller keeps
  // the two in step.
  message.payload.length = length;
  setText(message.payload.hintText, hintText);
  sendAndReceive(message, destination);
}

NUVBytes NUVcomm::readVersionString(std::uint8_t destination) {
  ReadVersionString message;
  // The bytes are returned as the field holds them, not converted to text.
  return ask<ReadVersionString_RSP>(message, destination,
                                    [](const auto& answer) { return answer.versionString; });
}

ExchangeResult NUVcomm::getBulkMotorData(std::uint8_t destination) {
  GetBulkMotorData message;
  return sendAndReceive(message, destination);
}

ExchangeResult NUVcomm::getBulkADCData(std::uint8_t destination) {
  GetBulkADCData message;
  return sendAndReceive(message, destination);
}

ExchangeResult NUVcomm::getBulkI2CData(std::uint8_t destination) {
  GetBulkI2CData message;
  return sendAndReceive(message, destination);
}

ExchangeResult NUVcomm::getBulkServoData(std::uint8_t destination) {
  GetBulkServoData message;
  return sendAndReceive(message, destination);
}

}  // namespace nuv
