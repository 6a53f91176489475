// The window as a user on a 1280×800 screen meets it (the offscreen screen is that size):
// started at its own size, a dock opened, CONNECT to two or four simulated hubs. Every
// hub's column shows, or the window fills the screen and the tabs scroll, one way at
// most; no panel is squeezed below its minimum size, every slider stays usable, every
// text (readouts as they read, captions, buttons) shows whole, the Traffic dock shows
// its decoded fields, and the hubs' indicators in the status bar stay whole and inside
// the window. The docks' places outlive the window.

#include <QAbstractScrollArea>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSlider>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/app/SimulatedHubs.h"
#include "console/docks/TrafficModel.h"
#include "console/widgets/PanelWidgets.h"
#include "tests/console/ConsoleFixture.h"

using nuv::console::Application;
using nuv::console::charactersWide;
using nuv::console::test::ConsoleFixture;

namespace {

constexpr int kTimeoutMs = 10000;
constexpr int kProbeTimeoutMs = 30000;
constexpr int kNarrowestSlider = 100;
// The least of the Traffic dock's decoded fields that must show beside the other columns.
constexpr int kFieldsShownCharacters = 20;

const QStringList kDocks = {"Plots", "Traffic", "Settings", "Log"};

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

// The shown tab's page, when it needs both scroll bars.
bool scrollsBothWays(QTabWidget& tabs) {
  auto* page = static_cast<QScrollArea*>(tabs.currentWidget());
  return page->horizontalScrollBar()->isVisible() && page->verticalScrollBar()->isVisible();
}

// The width the widget's text needs to show whole; 0 for a widget without one to check.
int widthOfText(const QWidget& widget) {
  if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
    return label->wordWrap() ? 0 : label->sizeHint().width();
  }
  if (const auto* box = qobject_cast<const QCheckBox*>(&widget)) return box->sizeHint().width();
  if (const auto* combo = qobject_cast<const QComboBox*>(&widget)) {
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.editable = combo->isEditable();
    // Measured as the list measures its entries.
    const QSize text(combo->fontMetrics().boundingRect(combo->currentText()).width(),
                     combo->fontMetrics().height());
    return combo->style()->sizeFromContents(QStyle::CT_ComboBox, &option, text, combo).width();
  }
  if (const auto* button = qobject_cast<const QPushButton*>(&widget)) {
    if (button->text().isEmpty()) return 0;
    const QStyle* style = button->style();
    return button->fontMetrics().horizontalAdvance(button->text()) +
           style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button) +
           2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
  }
  return 0;
}

// The widget that holds `widget` and cuts part of it off, if any. What reaches past the
// edge of a scrolling page is scrolled to, not cut.
const QWidget* cuttingHolder(const QWidget& widget) {
  for (const QWidget* holder = widget.parentWidget(); holder != nullptr && !holder->isWindow();
       holder = holder->parentWidget()) {
    const auto* area = qobject_cast<const QAbstractScrollArea*>(holder->parentWidget());
    if (area != nullptr && area->viewport() == holder) return nullptr;
    if (!holder->rect().contains(QRect(widget.mapTo(holder, QPoint(0, 0)), widget.size()))) {
      return holder;
    }
  }
  return nullptr;
}

// The labels, check boxes, buttons and lists shown under `root` whose text does not show
// whole:
// narrower (or, wrapping, lower) than their text, or cut off by a widget that holds them.
QStringList cutTexts(QWidget& root) {
  QStringList found;
  for (auto* widget : root.findChildren<QWidget*>()) {
    if (!widget->isVisible()) continue;
    const auto* label = qobject_cast<const QLabel*>(widget);
    const auto* button = qobject_cast<const QAbstractButton*>(widget);
    const auto* combo = qobject_cast<const QComboBox*>(widget);
    if (label == nullptr && button == nullptr && combo == nullptr) continue;
    const QString text = label != nullptr    ? label->text()
                         : button != nullptr ? button->text()
                                             : combo->currentText();
    const QString what = QString("%1 \"%2\"").arg(describe(widget), text);
    if (widget->width() < widthOfText(*widget)) {
      found << QString("%1 is %2 px wide, its text needs %3")
                   .arg(what)
                   .arg(widget->width())
                   .arg(widthOfText(*widget));
    } else if (label != nullptr && label->wordWrap() &&
               label->height() < label->heightForWidth(label->width())) {
      found << QString("%1 is %2 px high, its lines need %3")
                   .arg(what)
                   .arg(label->height())
                   .arg(label->heightForWidth(label->width()));
    } else if (const QWidget* holder = cuttingHolder(*widget)) {
      found << QString("%1 is cut off by %2").arg(what, describe(holder));
    }
  }
  return found;
}

// How much of the Traffic dock's decoded fields shows, scrolled to its left end, when
// less than `least` px; nothing when enough shows.
std::optional<QString> fieldsHidden(QMainWindow& window, int least) {
  auto* table = window.findChild<QTableView*>("Traffic_table");
  if (table == nullptr || !table->isVisible()) return QString("the Traffic dock is not shown");
  table->horizontalScrollBar()->setValue(0);
  QHeaderView* header = table->horizontalHeader();
  const int start = header->sectionViewportPosition(nuv::console::TrafficModel::kFields);
  const int shown = std::min(start + header->sectionSize(nuv::console::TrafficModel::kFields),
                             table->viewport()->width()) -
                    std::max(start, 0);
  if (shown >= least) return std::nullopt;
  return QString("the Traffic dock shows %1 px of the Fields column in %2 px, needs %3")
      .arg(std::max(shown, 0))
      .arg(table->viewport()->width())
      .arg(least);
}

// The labelled frame titled `title`.
QGroupBox* pack(const ConsoleFixture& console, const QString& title) {
  for (auto* box : console.window->findChildren<QGroupBox*>()) {
    if (box->title() == title) return box;
  }
  return nullptr;
}

// Brings up the sensors of both hubs (the same three on each) and reads those of hub 0,
// the IMU, the analog inputs, a pin and a motor, so that every readout shows what it shows
// in use: readings, what INIT found ("NUV Lumo Distance Sensor Found"), and that nothing
// initialised on bus 0. False, with the reason, when a reading did not come.
bool readEverything(ConsoleFixture& console, QString* why) {
  const auto fail = [&](const QString& reason) {
    *why = reason;
    return false;
  };
  const auto bus = [&](int module, int b) {
    return pack(console, QString("Module: %1 I2C Bus: %2").arg(module).arg(b));
  };
  // Every bus of both hubs: hub 1's sensors keep showing what INIT found.
  for (const auto& [module, b] :
       {std::pair{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 0}, {1, 1}, {1, 2}, {1, 3}}) {
    auto* init = bus(module, b)->findChild<QPushButton*>("Config_button");
    init->click();
    if (!QTest::qWaitFor([&] { return init->text() == "INIT"; }, kProbeTimeoutMs)) {
      return fail(QString("INIT on bus %1 of module %2 did not end").arg(b).arg(module));
    }
  }
  // Zent and Kiro read five values each, the distance sensor a range: read in turn, each
  // reading stays shown.
  const auto pollBus = [&](int b, const std::function<bool(const QString&)>& read) {
    bus(0, b)->findChild<QPushButton*>("Poll_button")->click();
    auto* value = bus(0, b)->findChild<QLabel*>("I2C_value");
    return QTest::qWaitFor([&] { return read(value->text()); }, kTimeoutMs);
  };
  const auto fiveValues = [](const QString& text) { return text.split(", ").size() == 5; };
  if (!pollBus(2, fiveValues)) return fail("the Zent was not read");
  if (!pollBus(3, fiveValues)) return fail("the Kiro was not read");
  if (!pollBus(1, [](const QString& text) { return text.endsWith("mm"); })) {
    return fail("the distance sensor was not read");
  }
  pack(console, "IMU")->findChild<QPushButton*>("Poll_button")->click();
  auto* euler = pack(console, "IMU")->findChild<QLabel*>("Euler_value");
  if (!QTest::qWaitFor([&] { return euler->text() != "n/a"; }, kTimeoutMs)) {
    return fail("the IMU was not read");
  }
  auto* analog = pack(console, "Analog Inputs Module: 0");
  analog->findChild<QPushButton*>("Button_1")->click();
  auto* volts = analog->findChild<QLabel*>("voltage_value_1");
  if (!QTest::qWaitFor([&] { return volts->text().endsWith("volts"); }, kTimeoutMs)) {
    return fail("the analog inputs were not read");
  }
  console.findAll<QPushButton>("poll_button").front()->click();
  auto* motor = pack(console, "Module: 0 Motors: 0");
  motor->findChild<QSlider*>("Speed_slider")->setValue(16000);
  auto* current = motor->findChild<QLabel*>("Motor_values");
  const QString before = current->text();
  if (!QTest::qWaitFor([&] { return current->text() != before; }, kTimeoutMs)) {
    return fail("the motor was not read");
  }
  return true;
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
      QTest::addRow("%d hubs, no dock", hubs) << hubs << QString();
      for (const QString& dock : kDocks) {
        QTest::addRow("%d hubs, %s", hubs, qPrintable(dock)) << hubs << dock;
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
      QTRY_VERIFY2_WITH_TIMEOUT(!scrollsBothWays(*tabs),
                                qPrintable(where + "needs both scroll bars"), kTimeoutMs);
      // A page shown for the first time since CONNECT lays its new panels out on its way.
      QTRY_VERIFY2_WITH_TIMEOUT(squeezed(frame).isEmpty(),
                                qPrintable(where + squeezed(frame).join("; ")), kTimeoutMs);
      QVERIFY2(narrowSliders(frame).isEmpty(), qPrintable(where + narrowSliders(frame).join("; ")));
    }
    QTRY_VERIFY2_WITH_TIMEOUT(cutIndicators(window, hubs).isEmpty(),
                              qPrintable(cutIndicators(window, hubs).join("; ")), kTimeoutMs);
    if (dock == "Traffic") {
      const int least =
          charactersWide(*console.find<QTableView>("Traffic_table"), kFieldsShownCharacters);
      QTRY_VERIFY2_WITH_TIMEOUT(!fieldsHidden(window, least),
                                qPrintable(fieldsHidden(window, least).value_or("")), kTimeoutMs);
    }
  }

  // Every readout as it reads in use (five colour values, a range, angles, volts, a
  // motor's current and count, a bus where nothing initialised) shows whole on every tab,
  // beside each dock, and so does every caption, button and the port list.
  void everyTextShowsWholeBesideEachDock() {
    // Found among the serial ports, as without --port: the port list shows its name.
    auto hubPort = std::make_shared<std::string>();
    auto hubs = ConsoleFixture::defaultHubs();
    hubs[1].chips = hubs[0].chips;
    ConsoleFixture console(hubs, [hubPort] {
      return std::vector<nuv::comPort>{{"DQ1C4K7M", *hubPort}};
    });
    *hubPort = console.chain->ptyPath();
    QMainWindow& window = *console.window;
    // The user picks the hub's port from the list.
    auto* ports = console.find<QComboBox>("Port_picker");
    ports->showPopup();
    QTRY_COMPARE_WITH_TIMEOUT(ports->count(), 2, kTimeoutMs);
    ports->setCurrentIndex(1);
    ports->hidePopup();
    QVERIFY(console.connectHubs());
    QString why;
    QVERIFY2(readEverything(console, &why), qPrintable(why));
    auto* tabs = console.find<QTabWidget>("Tab_frame");
    for (const QString& dock : QStringList{QString()} + kDocks) {
      QAction* toggle =
          dock.isEmpty() ? nullptr : window.findChild<QAction*>(dock + "_dock_action");
      if (toggle != nullptr) toggle->trigger();
      for (int tab = Application::kMotorTab; tab <= Application::kFirmwareTab; ++tab) {
        tabs->setCurrentIndex(tab);
        const QString where = QString("beside %1, tab \"%2\": ")
                                  .arg(dock.isEmpty() ? QString("no dock") : dock + " dock")
                                  .arg(tabs->tabText(tab));
        QTRY_VERIFY2_WITH_TIMEOUT(cutTexts(window).isEmpty(),
                                  qPrintable(where + cutTexts(window).join("; ")), kTimeoutMs);
      }
      if (dock == "Traffic") {
        const int least =
            charactersWide(*console.find<QTableView>("Traffic_table"), kFieldsShownCharacters);
        QTRY_VERIFY2_WITH_TIMEOUT(!fieldsHidden(window, least),
                                  qPrintable(fieldsHidden(window, least).value_or("")), kTimeoutMs);
      }
      if (toggle != nullptr) toggle->trigger();
    }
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
