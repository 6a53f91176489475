#pragma once

#include <QString>

namespace nuv::console {

// A new file for what the user keeps (recordings, self-test reports): in the folder
// "NUV Hub Interface" under the user's documents, named `stem`, the date and the time:
// ".../NUV Hub Interface/readings-2026-12-14_13-05-21.csv". Makes the folder.
QString newUserFilePath(const QString& stem, const QString& extension);

}  // namespace nuv::console
