#pragma once

#include <cstdint>
#include <string_view>

namespace nuv::boot {

// Requests the flasher sends to the boot loader.
enum class Command : std::uint8_t {
  Ping = 0x01,    // who are you: answered with Info
  Start = 0x02,   // erase and expect an image of a size at an address
  Data = 0x03,    // the next bytes of the image
  Status = 0x04,  // how far the download is: answered with Status
  Verify = 0x05,  // compare the CRC-32 of the written image
  Run = 0x06,     // leave the boot loader and start the verified image
};

// Answers of the boot loader. Typed answers carry their request's code with bit 7 set.
enum class Answer : std::uint8_t {
  Info = 0x81,
  Status = 0x84,
  Ack = 0xF0,
  Nak = 0xF1,
};

// Why the boot loader refused a request (carried in a Nak).
enum class ErrorCode : std::uint8_t {
  None = 0x00,
  UnknownCommand = 0x01,
  BadLength = 0x02,
  BadAddress = 0x03,
  BadSize = 0x04,
  NotStarted = 0x05,
  OutOfOrder = 0x06,
  Overrun = 0x07,
  Incomplete = 0x08,
  ChecksumMismatch = 0x09,
  NotVerified = 0x0A,
  WriteFailed = 0x0B,
};

// Where the download stands, as the Status answer reports it.
enum class TargetState : std::uint8_t {
  Idle = 0,       // no download started
  Receiving = 1,  // started, bytes still missing
  Complete = 2,   // every byte written, not verified
  Verified = 3,   // the image's CRC-32 matched; Run is allowed
};

// Lower-case names for messages: "ping", "start", ...
[[nodiscard]] std::string_view commandName(Command command);
// What the refusal means, e.g. "the data did not follow on from the bytes written so far".
[[nodiscard]] std::string_view describe(ErrorCode error);
[[nodiscard]] std::string_view describe(TargetState state);

}  // namespace nuv::boot
