#include "console/app/ConsoleSettings.h"

#include <QSettings>

namespace nuv::console {
namespace {

constexpr const char* kHubPort = "connection/port";

}  // namespace

QString lastHubPort() { return QSettings("NUV", "nuv-hub-interface").value(kHubPort).toString(); }

void rememberHubPort(const QString& path) {
  QSettings settings("NUV", "nuv-hub-interface");
  if (path.isEmpty()) {
    settings.remove(kHubPort);
  } else {
    settings.setValue(kHubPort, path);
  }
}

}  // namespace nuv::console
