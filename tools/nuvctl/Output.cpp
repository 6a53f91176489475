/*
 * Formats packets as text or JSON and prints results to standard output, one line each, flushed at
 * once so that a program reading a pipe need not wait.
 */
#include "tools/nuvctl/Output.h"

#include <iostream>
#include <stdexcept>

#include "protocol/PacketJson.h"

namespace nuv::ctl {

std::string packetText(const NUVPacket& packet) {
  std::string text(packet.name());
  for (const auto& member : packet.payloadRecord().members()) {
    text += " " + std::string(member.name) + "=" + member.field->toString();
  }
  return text;
}

nlohmann::ordered_json packetJson(const NUVPacket& packet) {
  return {{"message", packet.name()},
          {"source", packet.header.source.toInt()},
          {"fields", fieldsJson(packet)}};
}

void printRecord(const nlohmann::ordered_json& record, bool json) {
  if (json) {
    std::cout << record.dump() << std::endl;
    return;
  }
  std::string line;
  for (const auto& [key, value] : record.items()) {
    if (!line.empty()) line += " ";
    // Strings go out bare, as dump() would quote them: hub 2 with version "1.8" gives hub=2
    // version=1.8.
    line += key + "=" + (value.is_string() ? value.get<std::string>() : value.dump());
  }
  std::cout << line << std::endl;
}

}  // namespace nuv::ctl
