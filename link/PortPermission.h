#pragma once

#include <string>

namespace nuv {

// The text of the SerialError raised when the system refuses to open the serial device at
// `path`. `group` is the group that owns the device ("dialout" on Debian); when it is empty
// the text only says that read and write access is missing.
[[nodiscard]] std::string permissionDeniedMessage(const std::string& path,
                                                  const std::string& group);

// The name of the group that owns the file at `path`; empty when it cannot be found out.
[[nodiscard]] std::string owningGroupName(const std::string& path);

}  // namespace nuv
