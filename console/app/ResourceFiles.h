#pragma once

#include <QString>
#include <QStringList>

namespace nuv::console {

// The console's pictures (banner, icon) are read from the working directory first, as
// they always have been (resource/ of a checkout), and otherwise from the program's data
// folder.

// <program folder>/../share/nuv-hub-interface/<name>: /usr/share/nuv-hub-interface/ for
// the installed console. The build tree copies the pictures to the same place beside
// its bin/, so a console started from there finds them from any working directory.
QString installedResourcePath(const QString& name);

// The first of the paths that names an existing file; empty when none does.
QString firstExistingFile(const QStringList& paths);

}  // namespace nuv::console
