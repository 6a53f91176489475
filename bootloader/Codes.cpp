/*
 * Turns command, error and state codes into fixed English text. Each switch lists its enumerators
 * without a default, so a compiler can warn when one is added, and the return after it catches
 * values that match none. The views point at string literals, so callers may keep them.
 */
#include "bootloader/Codes.h"

namespace nuv::boot {

std::string_view commandName(Command command) {
  switch (command) {
    case Command::Ping:
      return "ping";
    case Command::Start:
      return "start";
    case Command::Data:
      return "data";
    case Command::Status:
      return "status";
    case Command::Verify:
      return "verify";
    case Command::Run:
      return "run";
  }
  // Reached only by a number cast to Command that has no enumerator, such as 0x07.
  return "unknown command";
}

std::string_view describe(ErrorCode error) {
  switch (error) {
    case ErrorCode::None:
      return "no error";
    case ErrorCode::UnknownCommand:
      return "the boot loader does not know the command";
    case ErrorCode::BadLength:
      return "the request had the wrong length";
    case ErrorCode::BadAddress:
      return "the image does not start at the application address";
    case ErrorCode::BadSize:
      return "the image size is zero or larger than the application area";
    case ErrorCode::NotStarted:
      return "no download has been started";
    case ErrorCode::OutOfOrder:
      return "the data did not follow on from the bytes written so far";
    case ErrorCode::Overrun:
      return "the data runs past the end of the image";
    case ErrorCode::Incomplete:
      return "the image has not been received completely";
    case ErrorCode::ChecksumMismatch:
      return "the written image does not match its checksum";
    case ErrorCode::NotVerified:
      return "the image has not been verified";
    case ErrorCode::WriteFailed:
      return "the flash memory could not be written";
  }
  // NakAnswer::parse and StatusAnswer::parse cast the error byte unchecked, so a code such as 0x0C
  // from a boot loader ends here.
  return "unknown error";
}

std::string_view describe(TargetState state) {
  switch (state) {
    case TargetState::Idle:
      return "idle";
    case TargetState::Receiving:
      return "receiving";
    case TargetState::Complete:
      return "complete";
    case TargetState::Verified:
      return "verified";
  }
  // StatusAnswer::parse rejects states above Verified, so a parsed status does not get this far.
  return "unknown state";
}

}  // namespace nuv::boot
