#pragma once

#include <optional>
#include <string>

#include "link/LinkError.h"
#include "link/NUVcomm.h"

namespace nuv {

// Why a command was not acknowledged.
struct Unacknowledged {
  LinkError::Reason reason;
  std::optional<int> nackCode;
  std::string answerName;  // the type that came instead of ACK, if any

  // What went wrong with `request` ("the disable of motor 0"), as reports say it:
  // "no answer to ...", "serial port error during ...", "... was cancelled",
  // "the hub refused ... (NACK code 4)", "... was answered by GetADC_RSP".
  [[nodiscard]] std::string about(const std::string& request) const;
};

// Why the exchange that ended with `outcome` did not end with an ACK; nothing when it did.
// Setters drop their results: this is how their callers learn what the hub did.
std::optional<Unacknowledged> unacknowledged(const NUVcomm::Outcome& outcome);

}  // namespace nuv
