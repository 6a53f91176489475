#pragma once

// The message catalogue: packet type numbers, payload records and message classes,
// all generated from catalogue.def.

#include <cstdint>

#include "protocol/NUVPacket.h"
#include "protocol/NUVPayload.h"

namespace nuv {

inline constexpr std::uint16_t TolvaInterfacePrefix = 0x1000;
inline constexpr std::uint16_t RESPONSE_BIT = 0x8000;

// Commands and the answers ACK / NACK.
enum class MsgNum : std::uint16_t {
#define NUV_MSG(Name, number, answer, ...) Name = number,
#define NUV_RSP(Command, ...)
#define NUV_RECORD(Name, ...)
#define F(name, width)
#include "protocol/catalogue.def"
#undef NUV_MSG
#undef NUV_RSP
#undef NUV_RECORD
#undef F
};

// Typed responses: the command's number with RESPONSE_BIT set.
enum class RespNum : std::uint16_t {
#define NUV_MSG(Name, number, answer, ...)
#define NUV_RSP(Command, ...) \
  Command##_RSP = RESPONSE_BIT | static_cast<std::uint16_t>(MsgNum::Command),
#define NUV_RECORD(Name, ...)
#define F(name, width)
#include "protocol/catalogue.def"
#undef NUV_MSG
#undef NUV_RSP
#undef NUV_RECORD
#undef F
};

// Payload records (Name_Payload) and message classes (Name).
#define F(name, width) NUVBytes name{*this, #name, width};
#define NUV_RECORD(Name, ...)          \
  struct Name##_Payload : NUVPayload { \
    __VA_ARGS__                        \
  };
#define NUV_MESSAGE_CLASS(Name, number)                                        \
  struct Name : NUVMessage<Name##_Payload> {                                   \
    static constexpr std::uint16_t kType = static_cast<std::uint16_t>(number); \
    Name() : NUVMessage(kType) {}                                              \
  };
#define NUV_MSG(Name, number, answer, ...) \
  NUV_RECORD(Name, __VA_ARGS__)            \
  NUV_MESSAGE_CLASS(Name, MsgNum::Name)
#define NUV_RSP(Command, ...)            \
  NUV_RECORD(Command##_RSP, __VA_ARGS__) \
  NUV_MESSAGE_CLASS(Command##_RSP, RespNum::Command##_RSP)
#include "protocol/catalogue.def"
#undef NUV_MSG
#undef NUV_RSP
#undef NUV_RECORD
#undef NUV_MESSAGE_CLASS
#undef F

}  // namespace nuv
