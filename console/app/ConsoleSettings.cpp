/*
 * Reads and writes the hub port path under one key of the console's QSettings.
 */
#include "console/app/ConsoleSettings.h"

#include <QSettings>

#include "console/files/RememberedSettings.h"

namespace nuv::console {
namespace {

constexpr const char* kHubPort = "connection/port";

}  // namespace

QString lastHubPort() {
  return QSettings(kSettingsOrganisation, kSettingsApplication).value(kHubPort).toString();
}

void rememberHubPort(const QString& path) {
  QSettings settings(kSettingsOrganisation, kSettingsApplication);
  // An empty path deletes the key, and lastHubPort() then gives an empty string, as when nothing
  // was ever stored.
  if (path.isEmpty()) {
    settings.remove(kHubPort);
  } else {
    settings.setValue(kHubPort, path);
  }
}

}  // namespace nuv::console
