#include "tools/nuvctl/Output.h"

#include <stdexcept>

namespace nuv::ctl {

nlohmann::ordered_json fieldJson(const NUVBytes& field) {
  try {
    return field.toInt();
  } catch (const std::overflow_error&) {
    return field.toString();
  }
}

std::string packetText(const NUVPacket& packet) {
  std::string text(packet.name());
  for (const auto& member : packet.payloadRecord().members()) {
    text += " " + std::string(member.name) + "=" + member.field->toString();
  }
  return text;
}

nlohmann::ordered_json packetJson(const NUVPacket& packet) {
  nlohmann::ordered_json fields = nlohmann::ordered_json::object();
  for (const auto& member : packet.payloadRecord().members()) {
    fields[std::string(member.name)] = fieldJson(*member.field);
  }
  return {{"message", packet.name()},
          {"source", packet.header.source.toInt()},
          {"fields", std::move(fields)}};
}

}  // namespace nuv::ctl
