/*
 * Sorts the end of an exchange into acknowledged or not, and words the failure for reports.
 * unacknowledged fills in the reason, code and name, and about picks its sentence from them, so a
 * new reason needs a look at both.
 */
#include "link/Acknowledgement.h"

#include "protocol/NUVmessages.h"
#include "protocol/Registry.h"

namespace nuv {

std::optional<Unacknowledged> unacknowledged(const NUVcomm::Outcome& outcome) {
  switch (outcome.kind) {
    case ExchangeResult::Kind::Silence:
      return Unacknowledged{LinkError::Reason::NoAnswer, std::nullopt, {}};
    case ExchangeResult::Kind::SerialFault:
      return Unacknowledged{LinkError::Reason::SerialFault, std::nullopt, {}};
    case ExchangeResult::Kind::Cancelled:
      return Unacknowledged{LinkError::Reason::Cancelled, std::nullopt, {}};
    case ExchangeResult::Kind::Answers:
      return Unacknowledged{LinkError::Reason::UnexpectedAnswer, std::nullopt, "Discovery_RSP"};
    case ExchangeResult::Kind::Answer:
      break;
  }
  if (outcome.answerType == ACK::kType) return std::nullopt;
  // A type without a registry row is named "?", so about still has something to print.
  const RegistryRow* row = findRow(outcome.answerType);
  return Unacknowledged{LinkError::Reason::UnexpectedAnswer, outcome.nackCode,
                        std::string(row != nullptr ? row->name : "?")};
}

std::string Unacknowledged::about(const std::string& request) const {
  switch (reason) {
    case LinkError::Reason::NoAnswer:
      return "no answer to " + request;
    case LinkError::Reason::SerialFault:
      return "serial port error during " + request;
    case LinkError::Reason::Cancelled:
      return request + " was cancelled";
    default:
      break;
  }
  // The code is tested before the name, because a refusal carries both and the code tells more.
  if (nackCode)
    return "the hub refused " + request + " (NACK code " + std::to_string(*nackCode) + ")";
  return request + " was answered by " + answerName;
}

}  // namespace nuv
