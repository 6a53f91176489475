// The window as a user on a 1280×800 screen meets it (the offscreen screen is that size):
// started at its own size, a dock opened, CONNECT to two or four simulated hubs. Every
// hub's column shows, or the window fills the screen and the tabs scroll; no panel is
// squeezed below its minimum size, every slider stays usable, and the hubs' indicators in
// the status bar stay whole and inside the window. The docks' places outlive the window.

#include <QAction>
#include <QDockWidget>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSlider>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include "console/app/SimulatedHubs.h"
#include "tests/console/ConsoleFixture.h"

using nuv::console::Application;
using nuv::console::test::ConsoleFixture;

namespace {

constexpr int kTimeoutMs = 10000;
constexpr int kNarrowestSlider = 100;

QString describe(const QWidget* widget) {
  QString path;
  for (auto* w = widget; w != nullptr && !w->isWindow(); w = w->parentWidget()) {
    const QString name = w->objectName().isEmpty() ? w->metaObject()->className() : w->objectName();
    path = path.isEmpty() ? name : name + "/" + path;
  }
  return path;
}

// The least size a layout gives the widget: the minimum size set on it, else the least its
// style and contents need, unless it is laid out to ignore that.
QSize leastSize(const QWidget& widget) {
  const QSize hint = widget.minimumSizeHint();
  const QSizePolicy policy = widget.sizePolicy();
  const int width = widget.minimumWidth() > 0                           ? widget.minimumWidth()
                    : policy.horizontalPolicy() == QSizePolicy::Ignored ? 0
                                                                        : hint.width();
  const int height = widget.minimumHeight() > 0                        ? widget.minimumHeight()
                     : policy.verticalPolicy() == QSizePolicy::Ignored ? 0
                                                                       : hint.height();
  return {width, height};
}

// The widgets of the shown tab that are smaller than the least they need: a panel, a
// frame or a control squeezed, so that its contents are cut off.
QStringList squeezed(QWidget& tabFrame) {
  QStringList found;
  for (auto* widget : tabFrame.findChildren<QWidget*>()) {
    if (!widget->isVisible()) continue;
    const QSize least = leastSize(*widget);
    if (widget->width() < least.width() || widget->height() < least.height()) {
      found << QString("%1 is %2×%3, needs %4×%5")
                   .arg(describe(widget))
                   .arg(widget->width())
                   .arg(widget->height())
                   .arg(least.width())
                   .arg(least.height());
    }
  }
  return found;
}

// The motor and servo sliders of the shown tab narrower than a usable slider.
QStringList narrowSliders(QWidget& tabFrame) {
  QStringList found;
  for (auto* slider : tabFrame.findChildren<QSlider*>()) {
    if (slider->isVisible() && slider->width() < kNarrowestSlider) {
      found << QString("%1 is %2 px wide").arg(describe(slider)).arg(slider->width());
    }
  }
  return found;
}

// The hubs' indicators in the status bar that are cut short or lie outside the window.
QStringList cutIndicators(QMainWindow& window, int hubs) {
  QStringList found;
  for (int m = 0; m < hubs; ++m) {
    auto* indicator = window.statusBar()->findChild<QLabel*>(QString("Hub_health_%1").arg(m));
    if (indicator == nullptr || !indicator->isVisible()) {
      found << QString("hub %1 has no indicator").arg(m);
      continue;
    }
    const QRect shown(indicator->mapTo(&window, QPoint(0, 0)), indicator->size());
    if (!window.rect().contains(shown) || indicator->width() < indicator->sizeHint().width()) {
      found << QString("hub %1's indicator \"%2\" at %3,%4 %5 px wide, needs %6 in %7 px")
                   .arg(m)
                   .arg(indicator->text())
                   .arg(shown.x())
                   .arg(shown.y())
                   .arg(indicator->width())
                   .arg(indicator->sizeHint().width())
                   .arg(window.width());
    }
  }
  return found;
}

// The tab's page, when it scrolls sideways.
bool scrollsSideways(QTabWidget& tabs) {
  auto* page = static_cast<QScrollArea*>(tabs.currentWidget());
  return page->horizontalScrollBar()->isVisible();
}

}  // namespace

class LayoutTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
    QVERIFY2(screen == QSize(1280, 800),
             qPrintable(QString("the offscreen screen is %1×%2, not 1280×800: run with "
                                "QT_QPA_PLATFORM=offscreen:configfile=…/screen-1280x800.json")
                            .arg(screen.width())
                            .arg(screen.height())));
  }

  void everyPanelStaysUsableBesideEachDock_data() {
    QTest::addColumn<int>("hubs");
    QTest::addColumn<QString>("dock");
    for (int hubs : {2, 4}) {
      for (const char* dock : {"", "Plots", "Traffic"}) {
        QTest::addRow("%d hubs, %s", hubs, *dock ? dock : "no dock") << hubs << QString(dock);
      }
    }
  }

  void everyPanelStaysUsableBesideEachDock() {
    QFETCH(int, hubs);
    QFETCH(QString, dock);
    ConsoleFixture console(nuv::console::simulatedHubs(hubs));
    QMainWindow& window = *console.window;
    if (!dock.isEmpty()) window.findChild<QAction*>(dock + "_dock_action")->trigger();
    QVERIFY(console.connectHubs());
    // The first tick reports every hub's link.
    auto* health = console.find<QWidget>("Link_health");
    QTRY_VERIFY2_WITH_TIMEOUT(health->toolTip().count("answering") == hubs,
                              "the status bar does not show every hub", kTimeoutMs);

    const QRect screen = window.screen()->availableGeometry();
    QVERIFY2(screen.contains(window.frameGeometry()), "the window reaches past the screen");
    auto* tabs = console.find<QTabWidget>("Tab_frame");
    auto* estop = console.find<QPushButton>("Quit_button");
    QVERIFY(window.rect().contains(QRect(estop->mapTo(&window, QPoint(0, 0)), estop->size())));

    for (int tab = Application::kMotorTab; tab <= Application::kFirmwareTab; ++tab) {
      tabs->setCurrentIndex(tab);
      QWidget& frame = *console.app().tabFrame(static_cast<Application::TabIndex>(tab));
      const QString where = QString("tab \"%1\": ").arg(tabs->tabText(tab));
      // Columns that do not show are scrolled to only when the window cannot grow further.
      QTRY_VERIFY2_WITH_TIMEOUT(!scrollsSideways(*tabs) || window.width() >= screen.width(),
                                qPrintable(where + "scrolls sideways in a window narrower than "
                                                   "the screen"),
                                kTimeoutMs);
      // A page shown for the first time since CONNECT lays its new panels out on its way.
      QTRY_VERIFY2_WITH_TIMEOUT(squeezed(frame).isEmpty(),
                                qPrintable(where + squeezed(frame).join("; ")), kTimeoutMs);
      QVERIFY2(narrowSliders(frame).isEmpty(), qPrintable(where + narrowSliders(frame).join("; ")));
    }
    QTRY_VERIFY2_WITH_TIMEOUT(cutIndicators(window, hubs).isEmpty(),
                              qPrintable(cutIndicators(window, hubs).join("; ")), kTimeoutMs);
  }

  // A dock floated or tabbed with the other is where it was in the next run's window.
  void docksComeBackWhereTheyWere() {
    QTemporaryDir folder;
    const QString file = folder.filePath("console.conf");
    {
      ConsoleFixture console;
      console.window->rememberLayoutIn(std::make_unique<QSettings>(file, QSettings::IniFormat));
      auto* plots = console.find<QDockWidget>("Plots_dock");
      auto* traffic = console.find<QDockWidget>("Traffic_dock");
      plots->show();
      traffic->show();
      console.window->tabifyDockWidget(plots, traffic);
      console.window->addDockWidget(Qt::LeftDockWidgetArea, plots);
      traffic->setFloating(true);
      console.window->close();
      QTRY_COMPARE_WITH_TIMEOUT(console.programEnds, 1, kTimeoutMs);
    }
    ConsoleFixture console;
    console.window->rememberLayoutIn(std::make_unique<QSettings>(file, QSettings::IniFormat));
    auto* plots = console.find<QDockWidget>("Plots_dock");
    auto* traffic = console.find<QDockWidget>("Traffic_dock");
    QVERIFY(plots->isVisible());
    QCOMPARE(console.window->dockWidgetArea(plots), Qt::LeftDockWidgetArea);
    QVERIFY(traffic->isVisible());
    QVERIFY(traffic->isFloating());
  }
};

QTEST_MAIN(LayoutTest)
#include "layout_test.moc"
