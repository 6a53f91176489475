#include "tools/nuvctl/Output.h"

#include <iostream>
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

void printRecord(const nlohmann::ordered_json& record, bool json) {
  if (json) {
    std::cout << record.dump() << std::endl;
    return;
  }
  std::string line;
  for (const auto& [key, value] : record.items()) {
    if (!line.empty()) line += " ";
    line += key + "=" + (value.is_string() ? value.get<std::string>() : value.dump());
  }
  std::cout << line << std::endl;
}

}  // namespace nuv::ctl
