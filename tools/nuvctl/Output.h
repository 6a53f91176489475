#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "protocol/NUVBytes.h"
#include "protocol/NUVPacket.h"

namespace nuv::ctl {

// "<ClassName> field=value ...", values in decimal, fields in payload order.
std::string packetText(const NUVPacket& packet);
// {"message": ClassName, "source": address, "fields": {...}} with fields in payload order.
nlohmann::ordered_json packetJson(const NUVPacket& packet);

// One result: "key=value ..." on one line, or the object as one line of JSON.
void printRecord(const nlohmann::ordered_json& record, bool json);

}  // namespace nuv::ctl
