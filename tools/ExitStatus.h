#pragma once

#include "link/LinkError.h"

namespace nuv::tools {

// The exit statuses nuvctl, nuv-lumo-diag and rododo share (rododo adds its own from 4 on).
enum ExitStatus : int {
  kOk = 0,           // done, and every hub concerned confirmed it
  kFailed = 1,       // no answer, a refusal, or a check that failed
  kUsage = 2,        // bad command line
  kSerialFault = 3,  // the serial port could not be opened, or failed
};

// The status a program ends with when a LinkError reaches it.
inline int exitStatusOf(const LinkError& error) {
  return error.reason() == LinkError::Reason::SerialFault ? kSerialFault : kFailed;
}

}  // namespace nuv::tools
