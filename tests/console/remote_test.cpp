// The console on a remote hub: "Remote hub…" names a ser2net on 127.0.0.1 in front of the
// simulated chain; CONNECT, a motor and E-STOP go through it, and the status bar shows the
// port and its round trip.

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QStandardPaths>
#include <QStatusBar>
#include <QtTest>
#include <chrono>
#include <memory>

#include "console/app/RemoteHub.h"
#include "tests/console/ConsoleFixture.h"
#include "tests/support/Ser2net.h"

using nuv::console::test::ConsoleFixture;

namespace {

constexpr int kTimeoutMs = 10000;

bool motorEnabled(ConsoleFixture& console, int address, int motor) {
  bool enabled = false;
  console.chain->withHub(
      address, [&](nuv::sim::SimulatedHub& hub) { enabled = hub.state().motors[motor].enabled; });
  return enabled;
}

QAction* remoteHubAction(ConsoleFixture& console) {
  for (QAction* action : console.window->hubMenu().actions()) {
    if (action->objectName() == "RemoteHub_action") return action;
  }
  return nullptr;
}

}  // namespace

class RemoteHubTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
  // Every test starts, and leaves, without a remembered remote hub.
  void init() { nuv::console::rememberRemoteHub(QString()); }
  void cleanup() { nuv::console::rememberRemoteHub(QString()); }

  void connectsDrivesAndStopsThroughSer2net() {
    ConsoleFixture console;
    const nuv::test::Ser2net server(console.chain->ptyPath(), nuv::test::Served::Rfc2217);
    QString asked;
    console.window->askRemoteHub = [&](const QString& current) -> std::optional<QString> {
      asked = current;
      return QString::fromStdString(server.url());
    };
    QAction* action = remoteHubAction(console);
    QVERIFY(action != nullptr);
    QCOMPARE(action->text(), QString("Remote hub…"));
    action->trigger();
    QVERIFY(asked.isEmpty());
    QCOMPARE(nuv::console::rememberedRemoteHub(), QString::fromStdString(server.url()));

    QVERIFY(console.connectHubs());
    QCOMPARE(console.app().moduleCount(), 2);
    auto* port = console.find<QLabel>("Remote_port");
    QVERIFY(port != nullptr && port->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(
        port->text().startsWith("Remote hub " + QString::fromStdString(server.url()) +
                                ", round trip ") &&
            port->text().endsWith(" ms"),
        kTimeoutMs);

    console.findAll<QSlider>("Speed_slider").front()->setValue(16000);  // motor 0 of hub 2
    QTRY_VERIFY_WITH_TIMEOUT(motorEnabled(console, 2, 0), kTimeoutMs);

    QSignalSpy stopped(&console.app(), &nuv::console::Application::stopped);
    console.find<QPushButton>("Quit_button")->click();
    QVERIFY(stopped.wait(kTimeoutMs));
    QCOMPARE(console.find<QLabel>("Connected_Label")->text(), QString("Disconnected"));
    QVERIFY(!motorEnabled(console, 2, 0));

    // Asked again, the remembered URL is offered; a URL that cannot be used changes nothing.
    console.window->askRemoteHub = [&](const QString& current) -> std::optional<QString> {
      asked = current;
      return QString("tcp://admin:s3cret@127.0.0.1:1");
    };
    action->trigger();
    QCOMPARE(asked, QString::fromStdString(server.url()));
    QCOMPARE(nuv::console::rememberedRemoteHub(), QString::fromStdString(server.url()));
    QVERIFY(!console.window->statusBar()->currentMessage().contains("s3cret"));
    QVERIFY(console.window->statusBar()->currentMessage().startsWith("Remote hub not changed"));
  }

  // The server goes away: a pulled cable. The console runs its E-STOP routine, shows
  // Disconnected, and the hubs' own guard switches off what it could not reach.
  void aDroppedConnectionIsAPulledCable() {
    nuv::sim::HubConfig hub;
    hub.address = 2;
    hub.keepAliveTimeout = std::chrono::milliseconds(2500);
    ConsoleFixture console({hub});
    auto server =
        std::make_unique<nuv::test::Ser2net>(console.chain->ptyPath(), nuv::test::Served::Raw);
    const QString url = QString::fromStdString(server->url());
    console.window->askRemoteHub = [&](const QString&) { return std::optional<QString>(url); };
    remoteHubAction(console)->trigger();
    QVERIFY(console.connectHubs());
    console.findAll<QSlider>("Speed_slider").front()->setValue(16000);
    QTRY_VERIFY_WITH_TIMEOUT(motorEnabled(console, 2, 0), kTimeoutMs);

    QSignalSpy stopped(&console.app(), &nuv::console::Application::stopped);
    server.reset();
    QVERIFY(stopped.wait(kTimeoutMs));
    QCOMPARE(console.find<QLabel>("Connected_Label")->text(), QString("Disconnected"));
    QVERIFY(!console.find<QPushButton>("Quit_button")->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!motorEnabled(console, 2, 0), kTimeoutMs);
  }
};

QTEST_MAIN(RemoteHubTest)
#include "remote_test.moc"
