// The console on hubs that guard themselves, and on a port that is one program's at a time:
// a motor it runs keeps running for as long as it is connected, and nuvctl or rododo started
// beside it are refused (and told by whom) before they send a byte, and the other way round.

#include <signal.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <cstdlib>

#include "sim/SimulatedHub.h"
#include "tests/console/ConsoleFixture.h"

using nuv::console::Application;
using nuv::console::test::ConsoleFixture;

namespace {

constexpr int kTimeoutMs = 10000;

struct Outputs {
  bool motorRuns = false;
  unsigned guardCuts = 0;
};

Outputs outputsOf(ConsoleFixture& console, int address) {
  Outputs outputs;
  console.chain->withHub(address, [&](nuv::sim::SimulatedHub& hub) {
    outputs.motorRuns = hub.state().motors[0].enabled;
    outputs.guardCuts = hub.state().module.keepAliveTimeouts;
  });
  return outputs;
}

// Runs `program` with `arguments` to its end; its exit code, its standard error in `errors`.
int run(const QString& program, const QStringList& arguments, QString& errors) {
  QProcess process;
  process.start(program, arguments);
  if (!process.waitForFinished(kTimeoutMs)) return -1;
  errors = QString::fromLocal8Bit(process.readAllStandardError());
  return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// Packets other than the console's own refresh: what a second program would have sent.
QStringList otherThanKeepAlive(ConsoleFixture& console) {
  QStringList names;
  for (const auto& record : console.chain->wireLog()) {
    if (record.name != "KeepAlive" && record.name != "GetModuleStatus") {
      names << QString::fromStdString(record.name);
    }
  }
  return names;
}

}  // namespace

class PortSharingTest : public QObject {
  Q_OBJECT

 private slots:
  // The console keeps a motor at half power running through the hubs' guard; how long is
  // NUV_SOAK_SECONDS (scripts/soak --console sets ten minutes), by default a few of the
  // guard's timeouts.
  void aMotorAtHalfPowerKeepsRunningWhileConnected() {
    ConsoleFixture console;
    QVERIFY(console.connectHubs());
    console.findAll<QSlider>("Speed_slider").at(0)->setValue(16000);
    QTRY_VERIFY_WITH_TIMEOUT(outputsOf(console, 2).motorRuns, kTimeoutMs);
    const char* soak = std::getenv("NUV_SOAK_SECONDS");
    const int seconds = soak != nullptr && std::atoi(soak) > 0 ? std::atoi(soak) : 8;
    QElapsedTimer running;
    running.start();
    while (running.elapsed() < seconds * 1000) {
      QTest::qWait(250);
      const auto outputs = outputsOf(console, 2);
      QVERIFY2(
          outputs.motorRuns && outputs.guardCuts == 0,
          qPrintable(QString("the hub's guard cut the motor after %1 ms").arg(running.elapsed())));
      QCOMPARE(outputsOf(console, 3).guardCuts, 0u);
    }
    qInfo("[ figure ] motor at half power kept running for %d s, no guard cut", seconds);
    QVERIFY(console.find<QLabel>("Status_note")->text().isEmpty());
  }

  // nuvctl and rododo beside a connected console: refused at once, told who holds the port,
  // nothing sent; the console works on.
  void programsBesideAConnectedConsoleAreRefusedAndSendNothing() {
    ConsoleFixture console;
    QVERIFY(console.connectHubs());
    console.findAll<QSlider>("Speed_slider").at(0)->setValue(16000);
    QTRY_VERIFY_WITH_TIMEOUT(outputsOf(console, 2).motorRuns, kTimeoutMs);
    const QString port = QString::fromStdString(console.chain->ptyPath());
    const QString holder = QString("(PID %1)").arg(QCoreApplication::applicationPid());
    struct Program {
      QString path;
      QStringList arguments;
    };
    const Program programs[] = {
        {NUVCTL_PATH, {"--port", port, "discover"}},
        {NUVCTL_PATH, {"--port", port, "motor", "2", "0", "power", "0"}},
        {RODODO_PATH, {"--port", port, QCoreApplication::applicationFilePath()}},
    };
    for (const auto& program : programs) {
      console.chain->clearWireLog();
      QString errors;
      QElapsedTimer refused;
      refused.start();
      const int status = run(program.path, program.arguments, errors);
      qInfo("[ figure ] %s refused after %lld ms", qPrintable(program.arguments.join(' ')),
            refused.elapsed());
      QCOMPARE(status, 3);
      QVERIFY2(errors.contains(port + " is in use by ") && errors.contains(holder),
               qPrintable(errors));
      QCOMPARE(otherThanKeepAlive(console), QStringList());
    }
    // Undisturbed: the motor still runs at the power the console set, uncut.
    QTest::qWait(3000);
    QVERIFY(outputsOf(console, 2).motorRuns);
    QCOMPARE(outputsOf(console, 2).guardCuts, 0u);
    QCOMPARE(console.find<QLabel>("Connected_Label")->text(), QString("Connected"));
  }

  // CONNECT while nuvctl holds the port names nuvctl; once nuvctl is killed outright, the
  // next CONNECT opens the port at once.
  void connectNamesTheProgramHoldingThePort() {
    ConsoleFixture console;
    QProcess nuvctl;
    nuvctl.start(NUVCTL_PATH, {"--port", QString::fromStdString(console.chain->ptyPath()), "motor",
                               "2", "1", "power", "8000", "--hold"});
    QVERIFY(nuvctl.waitForStarted(kTimeoutMs));
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
          bool runs = false;
          console.chain->withHub(
              2, [&](nuv::sim::SimulatedHub& hub) { runs = hub.state().motors[1].enabled; });
          return runs;
        }(),
        kTimeoutMs);
    console.chain->clearWireLog();
    console.find<QPushButton>("Connect_button")->click();
    QTRY_VERIFY_WITH_TIMEOUT(console.find<QMessageBox>("Connect_failure") != nullptr, kTimeoutMs);
    const QString text = console.find<QMessageBox>("Connect_failure")->text();
    QVERIFY2(text.contains(QString("is in use by nuvctl (PID %1)").arg(nuvctl.processId())),
             qPrintable(text));
    console.find<QMessageBox>("Connect_failure")->close();
    QCOMPARE(otherThanKeepAlive(console), QStringList());

    ::kill(static_cast<pid_t>(nuvctl.processId()), SIGKILL);
    QVERIFY(nuvctl.waitForFinished(kTimeoutMs));
    QVERIFY(console.connectHubs());
  }
};

QTEST_MAIN(PortSharingTest)
#include "port_sharing_test.moc"
