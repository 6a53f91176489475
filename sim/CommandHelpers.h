#pragma once

// Building blocks of the command handler files.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "protocol/NUVmessages.h"
#include "protocol/SignedField.h"
#include "sim/CommandTable.h"
#include "sim/NackCode.h"

namespace nuv::sim {

// Registers `handler(context, payload)` for the message class Request.
template <class Request, class Handler>
void on(CommandTable& table, Handler handler) {
  table[Request::kType] = [handler](CommandContext& context, const NUVPacket& request) -> Answer {
    return handler(context, static_cast<const Request&>(request).payload);
  };
}

// A fresh answer of class Response whose payload `fill(payload)` sets.
template <class Response, class Fill>
Answer respond(Fill fill) {
  auto answer = std::make_unique<Response>();
  fill(answer->payload);
  return answer;
}

Answer ack();
Answer nack(NackCode code);

// A field's value as an index or count (fields decode unsigned).
inline std::size_t number(const NUVBytes& field) {
  return static_cast<std::size_t>(field.toUnsigned());
}

// The payload field called `name`; throws std::logic_error when there is none.
NUVBytes& fieldNamed(NUVPayload& payload, std::string_view name);
inline void setField(NUVPayload& payload, std::string_view name, std::int64_t value) {
  fieldNamed(payload, name) = value;
}

// The hub's clock as its answers report it: milliseconds since it started, 32 bits.
std::uint32_t monotonicMilliseconds(double now);

void addModuleCommands(CommandTable& table);
void addPinCommands(CommandTable& table);
void addMotorCommands(CommandTable& table);
void addServoCommands(CommandTable& table);
void addI2CCommands(CommandTable& table);

}  // namespace nuv::sim
