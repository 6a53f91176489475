/*
 * Writes an executable shell script named rododo into a temporary directory and reads back the
 * file the script leaves there; that file's existence is the evidence that the script ran.
 */
#include "tests/console/firmware/StandInFlasher.h"

#include <QFile>

namespace nuv::console::test {

StandInFlasher::StandInFlasher(int exitStatus, int seconds) {
  QFile script(directory_.filePath("rododo"));
  script.open(QIODevice::WriteOnly);
  // arg() fills the lowest marker first, so path, status and seconds go to %1, %2 and %3; %s is
  // left for printf.
  script.write(QString("#!/bin/sh\nsleep %3\nprintf '%s\\n' \"$@\" > '%1'\nexit %2\n")
                   .arg(argumentsFile())
                   .arg(exitStatus)
                   .arg(seconds)
                   .toUtf8());
  script.close();
  script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QString StandInFlasher::argumentsFile() const { return directory_.filePath("arguments"); }

bool StandInFlasher::ran() const { return QFile::exists(argumentsFile()); }

QStringList StandInFlasher::arguments() const {
  QFile file(argumentsFile());
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

}  // namespace nuv::console::test
