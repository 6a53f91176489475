#pragma once

#include "tools/ExitStatus.h"

namespace nuv::rododo {

// rododo's exit statuses: the shared ones, then its own from 4 on. Every failure also
// prints one line starting "rododo: error: ".
enum RododoExitStatus : int {
  kFlashed = tools::kOk,               // image written, verified and started
  kNoAnswer = tools::kFailed,          // the boot loader did not answer
  kRefused = tools::kFailed,           // the boot loader refused a request
  kUsage = tools::kUsage,              // bad command line (port, packet size, ...)
  kSerialFault = tools::kSerialFault,  // the port cannot be opened, or failed while flashing
  kUnreadableFile = 4,                 // the firmware file cannot be read or is empty
  kVerifyMismatch = 5,                 // the written image does not match the file
  kBadAnswer = 6,                      // the boot loader answered something unexpected
  kSettingsNotRestored = 7,            // the image runs, but --settings were not all taken
};

}  // namespace nuv::rododo
