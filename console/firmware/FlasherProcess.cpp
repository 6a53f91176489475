/*
 * Finds the flasher program, runs it as a child process and turns the way it ends into one outcome
 * with a text for the user. Its standard output is echoed and searched for progress, its error
 * output is echoed and the last line kept for the failure text. The handlers outlive the call that
 * starts the process, so what they share is held through shared pointers. Exactly one of two
 * signals leads to the report: the process finished, or it never started.
 */
#include "console/firmware/FlasherProcess.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QSysInfo>
#include <iostream>
#include <memory>

namespace nuv::console {
namespace {

constexpr const char* kFlasher = "rododo";
constexpr const char* kProgrammingComplete =
    "Programming Complete, status LED should be blinking,\nyou can now connect to the hub.";

// `said`: the last line the flasher wrote on its error output, its own reason.
QString exitedText(int status, const QString& said) {
  // An empty reason leaves no blank line, since its line break is added only together with the
  // text.
  return QString(
             "Programming FAILED: %1 exited with status %2.\n%3"
             "The hub is still in its boot loader: check the cable and the file, then "
             "press Flash again.")
      .arg(kFlasher)
      .arg(status)
      .arg(said.isEmpty() ? QString() : said + "\n");
}

QString crashedText() {
  return QString(
             "Programming FAILED: %1 ended abnormally.\n"
             "The hub is still in its boot loader: press Flash again.")
      .arg(kFlasher);
}

QString notStartedText(const QString& error) {
  // Both values go into one arg() call, so a percent sign inside the system's error text is not
  // taken for a placeholder.
  return QString(
             "Programming FAILED: %1 could not be started (%2).\n"
             "Put %1 next to nuv-hub-interface or on the PATH, then press Flash again.")
      .arg(kFlasher, error);
}

}  // namespace

QString flasherName(std::ostream& out) {
  if (QSysInfo::kernelType() == "linux") {
    out << "Linux detected, using no extension for rododo executable" << std::endl;
    return kFlasher;
  }
  return QString(kFlasher) + ".exe";
}

QString locateFlasher(const QString& name, const QStringList& directories) {
  // Given a list of directories, findExecutable() looks in those alone, so the PATH needs the
  // second call below.
  if (QString found = QStandardPaths::findExecutable(name, directories); !found.isEmpty()) {
    return found;
  }
  const QString onPath = QStandardPaths::findExecutable(name);
  return onPath.isEmpty() ? name : onPath;
}

void startFlasher(const QString& program, const QStringList& arguments, QObject& owner,
                  std::function<void(const FlasherOutcome&)> done,
                  std::function<void(qint64 written, qint64 size)> progress) {
  // As a child of the owner the process object goes away with it, which also ends a flasher still
  // running.
  auto* process = new QProcess(&owner);
  // Its output goes to the console's; its errors too, and the last one is kept for the window.
  process->setProcessChannelMode(QProcess::SeparateChannels);
  // Its output goes to the console's, and its "Written N of M bytes" lines to `progress`.
  QObject::connect(process, &QProcess::readyReadStandardOutput, &owner, [process, progress] {
    const QByteArray bytes = process->readAllStandardOutput();
    std::cout << bytes.toStdString() << std::flush;
    static const QRegularExpression written(R"(Written (\d+) of (\d+) bytes)");
    for (auto match = written.globalMatch(QString::fromUtf8(bytes)); match.hasNext();) {
      const auto found = match.next();
      // For "Written 4096 of 65536 bytes" this calls progress(4096, 65536). The callback is
      // optional, and calling an empty std::function would throw.
      if (progress) progress(found.captured(1).toLongLong(), found.captured(2).toLongLong());
    }
  });
  auto lastError = std::make_shared<QString>();
  QObject::connect(process, &QProcess::readyReadStandardError, &owner, [process, lastError] {
    const QByteArray bytes = process->readAllStandardError();
    std::cerr << bytes.toStdString() << std::flush;
    const auto lines = QString::fromUtf8(bytes).split('\n', Qt::SkipEmptyParts);
    // Output without a line of text leaves the earlier reason in place; trimmed() also drops the
    // carriage return of a Windows line end.
    if (!lines.isEmpty()) *lastError = lines.last().trimmed();
  });
  auto report = std::make_shared<std::function<void(const FlasherOutcome&)>>(std::move(done));
  QObject::connect(process, &QProcess::finished, &owner,
                   [process, report, lastError](int status, QProcess::ExitStatus exit) {
                     // The object is still sending this signal, so it may be deleted only once
                     // control is back in the event loop.
                     process->deleteLater();
                     // Tested before the status, because an exit status means nothing after a
                     // crash.
                     if (exit == QProcess::CrashExit) {
                       (*report)({false, crashedText()});
                     } else if (status != 0) {
                       (*report)({false, exitedText(status, *lastError)});
                     } else {
                       (*report)({true, kProgrammingComplete});
                     }
                   });
  QObject::connect(process, &QProcess::errorOccurred, &owner,
                   [process, report](QProcess::ProcessError error) {
                     // A crash raises both errorOccurred and finished; without this return the
                     // outcome would be reported twice. A failed start raises no finished.
                     if (error != QProcess::FailedToStart) return;  // finished() reports the rest
                     process->deleteLater();
                     (*report)({false, notStartedText(process->errorString())});
                   });
  // Started only after all signals are connected, so that an immediate failure to start is
  // reported too.
  process->start(program, arguments);
}

}  // namespace nuv::console
