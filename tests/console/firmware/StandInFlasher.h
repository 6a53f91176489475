#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace nuv::console::test {

// A flasher named "rododo" in a directory of its own: a shell script that takes
// `seconds`, then writes the arguments it got, one per line, and exits with the given
// status.
class StandInFlasher {
 public:
  explicit StandInFlasher(int exitStatus = 0, int seconds = 0);

  [[nodiscard]] QString directory() const { return directory_.path(); }
  [[nodiscard]] bool ran() const;
  // The arguments after the program name.
  [[nodiscard]] QStringList arguments() const;

 private:
  [[nodiscard]] QString argumentsFile() const;

  QTemporaryDir directory_;
};

}  // namespace nuv::console::test
