#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "link/LinkHealth.h"

namespace nuv::console {

// The remote hub: a hub served on the network (a URL, see link/NetworkPortName.h) that the
// console connects to instead of the USB port it finds itself. Remembered from one run to
// the next, like the history database.

// The remembered URL; empty when the console uses the USB port it finds.
[[nodiscard]] QString rememberedRemoteHub();
// Remembers `url` (empty: forget it and use the USB port again).
void rememberRemoteHub(const QString& url);

// Why `url` cannot be a remote hub ("network port: the TCP port is missing ..."), or
// nothing when it can. The message never repeats the URL.
[[nodiscard]] std::optional<QString> remoteHubProblem(const QString& url);

// What the status bar shows for the port in use, `shownPort` as displayPortName() gives it:
// "Remote hub rfc2217://bench:2001, round trip 3.2 ms" (the fastest hub's median round
// trip), or "..., round trip –" before any answer.
[[nodiscard]] QString remotePortText(const QString& shownPort,
                                     const std::vector<HubLinkHealth>& health);

}  // namespace nuv::console
