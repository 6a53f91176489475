/*
 * Keeps the chosen history database under one settings key and converts between its real URL and
 * its masked form. The settings are opened afresh on each call, so a stored change shows at the
 * next read.
 */
#include "console/history/HistorySettings.h"

#include <QSettings>

#include "console/files/RememberedSettings.h"
#include "history/DatabaseUrl.h"

namespace nuv::console {
namespace {

constexpr const char* kKey = "history/database";

}  // namespace

QString historyDatabase() {
  const QSettings settings(kSettingsOrganisation, kSettingsApplication);
  const QString stored = settings.value(kKey).toString();
  return QString::fromStdString(history::chosenDatabase(
      stored.isEmpty() ? std::nullopt : std::optional<std::string>(stored.toStdString())));
}

QString shownHistoryDatabase() {
  return QString::fromStdString(history::shownUrl(historyDatabase().toStdString()));
}

QString historyDatabaseFor(const QString& text) {
  // Unedited text still holds the mask, which is no usable password, so the real URL is returned.
  return text == shownHistoryDatabase() ? historyDatabase() : text;
}

void setHistoryDatabase(const QString& url) {
  QSettings settings(kSettingsOrganisation, kSettingsApplication);
  // With the key removed, a later change of the variable still takes effect; a stored copy would
  // hide it.
  if (url.trimmed().isEmpty() || url == qEnvironmentVariable(history::kDatabaseVariable)) {
    settings.remove(kKey);
  } else {
    settings.setValue(
        kKey, QString::fromStdString(history::urlWithoutPassword(url.trimmed().toStdString())));
  }
}

}  // namespace nuv::console
