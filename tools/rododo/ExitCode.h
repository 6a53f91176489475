#pragma once

namespace nuv::rododo {

// rododo's exit statuses; every failure also prints one line starting "rododo: error: ".
enum ExitCode : int {
  kFlashed = 0,         // image written, verified and started
  kUsage = 2,           // bad command line (port, packet size, ...)
  kUnreadableFile = 3,  // the firmware file cannot be read or is empty
  kSerialFault = 4,     // the port cannot be opened, or failed while flashing
  kNoAnswer = 5,        // the boot loader did not answer
  kRefused = 6,         // the boot loader refused a request
  kVerifyMismatch = 7,  // the written image does not match the file
  kBadAnswer = 8,       // the boot loader answered something unexpected
};

}  // namespace nuv::rododo
