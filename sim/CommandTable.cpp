/*
 * Builds the map from packet type to handler and defines the helpers those handlers use to answer
 * and set fields.
 */
#include "sim/CommandTable.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "sim/CommandHelpers.h"

namespace nuv::sim {

const CommandTable& commandTable() {
  // Built once, on the first call, then shared; a type registered twice keeps the later handler.
  static const CommandTable table = [] {
    CommandTable built;
    addModuleCommands(built);
    addPinCommands(built);
    addMotorCommands(built);
    addServoCommands(built);
    addI2CCommands(built);
    return built;
  }();
  return table;
}

Answer ack() { return std::make_unique<ACK>(); }

Answer nack(NackCode code) {
  return respond<NACK>([code](NACK_Payload& p) { p.nackCode = static_cast<std::uint8_t>(code); });
}

NUVBytes& fieldNamed(NUVPayload& payload, std::string_view name) {
  NUVBytes* field = payload.find(name);
  if (field == nullptr) throw std::logic_error("no payload field " + std::string(name));
  return *field;
}

std::uint32_t monotonicMilliseconds(double now) {
  // Rounds in 64 bits, then keeps the low 32, so the clock wraps to 0 after 2^32 ms, about 49.7
  // days.
  return static_cast<std::uint32_t>(std::llround(now * 1000));
}

}  // namespace nuv::sim
