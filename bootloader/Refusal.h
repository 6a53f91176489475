#pragma once

#include <string>

#include "bootloader/Payloads.h"

namespace nuv::boot {

// The refusal in words with its detail, e.g. "the data did not follow on from the bytes
// written so far (the boot loader expects offset 504)".
[[nodiscard]] std::string refusalText(const NakAnswer& refusal);

}  // namespace nuv::boot
