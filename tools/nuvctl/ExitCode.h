#pragma once

namespace nuv::ctl {

// nuvctl's exit statuses.
enum ExitCode : int {
  kAnswered = 0,     // the command ran and the hub answered
  kNoAnswer = 1,     // the hub did not answer (or no hub answered Discovery)
  kUsage = 2,        // bad command line: unknown message or field, bad value
  kSerialFault = 3,  // the serial port could not be opened or failed
};

}  // namespace nuv::ctl
