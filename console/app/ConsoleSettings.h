#pragma once

#include <QString>

namespace nuv::console {

// The hub port of the last CONNECT, remembered from one run to the next (besides the
// window's layout, the history database and the firmware folder); empty when none is.
[[nodiscard]] QString lastHubPort();
void rememberHubPort(const QString& path);

}  // namespace nuv::console
