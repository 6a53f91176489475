#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <ostream>

class QObject;

namespace nuv::console {

// The flasher's name: "rododo" when the system reports itself as Linux (which prints
// "Linux detected, using no extension for rododo executable"), else "rododo.exe".
QString flasherName(std::ostream& out);

// The flasher program to start: `name` in the first of `directories` that holds it as an
// executable, else on the PATH; the bare name when neither has it (starting it then fails).
QString locateFlasher(const QString& name, const QStringList& directories);

// How a flasher run ended, and the text that tells the user.
struct FlasherOutcome {
  bool programmed = false;
  QString text;
};

// Starts `program` with `arguments` (no shell), its output and errors going to the
// console's own. `done` runs once, on `owner`'s thread, when it has exited or could not be
// started: programmed when it exited normally with status 0; a failure's text carries the
// last line of its error output. `progress` hears each "Written N of M bytes" it prints.
void startFlasher(const QString& program, const QStringList& arguments, QObject& owner,
                  std::function<void(const FlasherOutcome&)> done,
                  std::function<void(qint64 written, qint64 size)> progress = {});

}  // namespace nuv::console
