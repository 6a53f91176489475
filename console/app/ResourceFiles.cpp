/*
 * Finds resource files by trying candidate paths in the caller's order, with the installed
 * location computed relative to the program's own folder.
 */
#include "console/app/ResourceFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace nuv::console {

QString installedResourcePath(const QString& name) {
  return QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../share/nuv-hub-interface/" +
                         name);
}

QString firstExistingFile(const QStringList& paths) {
  for (const auto& path : paths) {
    // A directory of that name does not count.
    if (QFileInfo(path).isFile()) return path;
  }
  return {};
}

}  // namespace nuv::console
