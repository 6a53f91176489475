/*
 * Payload fields become a JSON object keyed by field name.
 */
#include "protocol/PacketJson.h"

#include <stdexcept>
#include <string>

namespace nuv {

nlohmann::ordered_json fieldJson(const NUVBytes& field) {
  try {
    // toInt() throws overflow_error for a value past its range, which selects the text form.
    return field.toInt();
  } catch (const std::overflow_error&) {
    return field.toString();
  }
}

nlohmann::ordered_json fieldsJson(const NUVPacket& packet) {
  nlohmann::ordered_json fields = nlohmann::ordered_json::object();
  for (const auto& member : packet.payloadRecord().members()) {
    fields[std::string(member.name)] = fieldJson(*member.field);
  }
  return fields;
}

}  // namespace nuv
