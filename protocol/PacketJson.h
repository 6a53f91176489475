#pragma once

#include <nlohmann/json.hpp>

#include "protocol/NUVBytes.h"
#include "protocol/NUVPacket.h"

namespace nuv {

// A field's value for JSON: a number when it fits 64 bits, its decimal text otherwise.
nlohmann::ordered_json fieldJson(const NUVBytes& field);
// The packet's payload fields by name, in payload order.
nlohmann::ordered_json fieldsJson(const NUVPacket& packet);

}  // namespace nuv
