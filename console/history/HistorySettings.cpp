#include "console/history/HistorySettings.h"

#include <QSettings>

#include "history/DatabaseUrl.h"

namespace nuv::console {
namespace {

constexpr const char* kKey = "history/database";

}  // namespace

QString historyDatabase() {
  const QSettings settings("NUV", "nuv-hub-interface");
  const QString stored = settings.value(kKey).toString();
  return QString::fromStdString(history::chosenDatabase(
      stored.isEmpty() ? std::nullopt : std::optional<std::string>(stored.toStdString())));
}

QString shownHistoryDatabase() {
  return QString::fromStdString(history::shownUrl(historyDatabase().toStdString()));
}

QString historyDatabaseFor(const QString& text) {
  return text == shownHistoryDatabase() ? historyDatabase() : text;
}

void setHistoryDatabase(const QString& url) {
  QSettings settings("NUV", "nuv-hub-interface");
  if (url.trimmed().isEmpty() || url == qEnvironmentVariable(history::kDatabaseVariable)) {
    settings.remove(kKey);
  } else {
    settings.setValue(
        kKey, QString::fromStdString(history::urlWithoutPassword(url.trimmed().toStdString())));
  }
}

}  // namespace nuv::console
