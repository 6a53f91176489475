/*
 * Builds the possible outcomes of an exchange and words the error for an unwanted one. Each
 * factory sets the kind together with the data that belongs to it, and failure relies on that
 * pairing when expect() finds no message of the wanted class.
 */
#include "link/ExchangeResult.h"

#include "protocol/NUVmessages.h"

namespace nuv {

// Takes ownership of the packet, which must not be null: failure reads its name without a check.
ExchangeResult ExchangeResult::answer(std::unique_ptr<NUVPacket> packet) {
  ExchangeResult result(Kind::Answer);
  result.packet_ = std::move(packet);
  return result;
}

ExchangeResult ExchangeResult::answers(std::vector<std::unique_ptr<NUVPacket>> packets) {
  ExchangeResult result(Kind::Answers);
  result.packets_ = std::move(packets);
  return result;
}

ExchangeResult ExchangeResult::silence() { return ExchangeResult(Kind::Silence); }

ExchangeResult ExchangeResult::serialFault(std::string reason) {
  ExchangeResult result(Kind::SerialFault);
  result.faultReason_ = std::move(reason);
  return result;
}

ExchangeResult ExchangeResult::cancelled() { return ExchangeResult(Kind::Cancelled); }

LinkError ExchangeResult::failure(const std::string& request) const {
  switch (kind_) {
    case Kind::Silence:
      return {LinkError::Reason::NoAnswer, "no answer to " + request};
    case Kind::SerialFault:
      return {LinkError::Reason::SerialFault,
              "serial port error during " + request + ": " + faultReason_};
    case Kind::Cancelled:
      return {LinkError::Reason::Cancelled, request + " was cancelled"};
    case Kind::Answers:
      return {LinkError::Reason::UnexpectedAnswer, request + " got a list of Discovery answers"};
    case Kind::Answer:
      break;
  }
  // Only a single answer gets this far, one of another class than expected. For a NACK the code is
  // added, as the name alone does not tell the refusals apart.
  std::string what = request + " was answered by " + std::string(packet_->name());
  if (const auto* nack = dynamic_cast<const NACK*>(packet_.get())) {
    what += " (code " + nack->payload.nackCode.toString() + ")";
  }
  return {LinkError::Reason::UnexpectedAnswer, what};
}

}  // namespace nuv
