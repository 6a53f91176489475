/*
 * Stores one hub URL in the user's settings, checks such URLs and words the status bar's text for
 * the port in use. Reading back goes through the same check as remoteHubProblem(), so a stored
 * value that fails it counts as none.
 */
#include "console/app/RemoteHub.h"

#include <QSettings>
#include <algorithm>
#include <stdexcept>

#include "console/files/RememberedSettings.h"
#include "link/NetworkPortName.h"

namespace nuv::console {
namespace {

constexpr const char* kKey = "connection/remote-hub";

}  // namespace

QString rememberedRemoteHub() {
  const QSettings settings(kSettingsOrganisation, kSettingsApplication);
  const QString stored = settings.value(kKey).toString();
  // A file edited by hand may hold anything: only a usable URL counts.
  return remoteHubProblem(stored) ? QString() : stored;
}

// Stores the URL without a check; a blank one, spaces included, removes the key.
void rememberRemoteHub(const QString& url) {
  QSettings settings(kSettingsOrganisation, kSettingsApplication);
  if (url.trimmed().isEmpty()) {
    settings.remove(kKey);
  } else {
    settings.setValue(kKey, url.trimmed());
  }
}

std::optional<QString> remoteHubProblem(const QString& url) {
  const std::string text = url.trimmed().toStdString();
  if (!isNetworkPortName(text)) {
    return QString(
        "a remote hub is named by a URL: tcp://HOST:PORT, rfc2217://HOST:PORT or "
        "rfc2217+tls://HOST:PORT?ca=FILE");
  }
  // Parsed only for its exception, whose text becomes the answer; the parsed port is dropped.
  try {
    (void)parseNetworkPort(text);
    return std::nullopt;
  } catch (const std::invalid_argument& error) {
    return QString::fromStdString(error.what());
  }
}

QString remotePortText(const QString& shownPort, const std::vector<HubLinkHealth>& health) {
  std::optional<std::chrono::microseconds> fastest;
  for (const auto& hub : health) {
    const auto median = hub.medianRoundTrip();
    // A hub without a median yet is skipped, so it cannot hide another's time: medians of 4100 and
    // 3200 microseconds give "3.2 ms".
    if (median && (!fastest || *median < *fastest)) fastest = median;
  }
  const QString roundTrip =
      fastest ? QString("%1 ms").arg(static_cast<double>(fastest->count()) / 1000.0, 0, 'f', 1)
              : QString("–");
  return QString("Remote hub %1, round trip %2").arg(shownPort, roundTrip);
}

}  // namespace nuv::console
