#pragma once

#include <string_view>

#include "protocol/NUVPacket.h"

namespace nuv::ctl {

// Sets one payload field from "name=value"; the value is decimal, negative decimal or
// 0x-hexadecimal and must fit the field. Throws Failure(kUsage) with a clear message.
void assignField(NUVPacket& packet, std::string_view assignment);

}  // namespace nuv::ctl
