/*
 * Builds a path from the stem and the local time and makes the folder above it; the file itself is
 * left to the caller.
 */
#include "console/files/UserFiles.h"

#include <QDateTime>
#include <QDir>
#include <QStandardPaths>

namespace nuv::console {

QString newUserFilePath(const QString& stem, const QString& extension) {
  const QString folder =
      QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + "/NUV Hub Interface";
  QDir().mkpath(folder);
  return folder + "/" + stem + "-" + QDateTime::currentDateTime().toString("yyyy-MM-dd_HH-mm-ss") +
         "." + extension;
}

}  // namespace nuv::console
