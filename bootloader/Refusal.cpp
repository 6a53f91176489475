/*
 * Words a Nak by joining the general description of its error with a detail whose meaning depends
 * on that error. An Overrun with detail 2048 ends in "(the image has 2048 bytes)".
 */
#include "bootloader/Refusal.h"

#include "bootloader/HexText.h"

namespace nuv::boot {
namespace {

// What the Nak's detail field means for its error; empty where it carries nothing.
std::string detailText(ErrorCode error, std::uint32_t detail) {
  const std::string number = std::to_string(detail);
  switch (error) {
    case ErrorCode::BadLength:
      // Zero means the Nak names no limit, so no detail is shown.
      return detail == 0 ? "" : "at most " + number + " data bytes per packet";
    case ErrorCode::BadAddress:
      return "the application starts at 0x" + hexDigits(detail);
    case ErrorCode::BadSize:
      return "the application area holds " + number + " bytes";
    case ErrorCode::OutOfOrder:
      return "the boot loader expects offset " + number;
    case ErrorCode::Overrun:
      return "the image has " + number + " bytes";
    case ErrorCode::Incomplete:
      return number + " bytes received";
    case ErrorCode::ChecksumMismatch:
      return "the written image has CRC-32 0x" + hexDigits(detail);
    case ErrorCode::WriteFailed:
      return "at offset " + number;
    // These errors carry no detail; listing them instead of using a default lets the compiler
    // point out a new enumerator.
    case ErrorCode::None:
    case ErrorCode::UnknownCommand:
    case ErrorCode::NotStarted:
    case ErrorCode::NotVerified:
      break;
  }
  return "";
}

}  // namespace

std::string refusalText(const NakAnswer& refusal) {
  std::string text(describe(refusal.error));
  const std::string detail = detailText(refusal.error, refusal.detail);
  // An empty detail must not leave a bare pair of brackets behind.
  return detail.empty() ? text : text + " (" + detail + ")";
}

}  // namespace nuv::boot
