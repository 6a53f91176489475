/*
 * Runs a self-test on a chosen hub from a dialog and turns its results into a table, a verdict,
 * saved files and a history entry. start() gathers the choices and hands the controller three
 * callbacks: addCheck() adds a row, finished() shows the verdict and stores the report, failed()
 * shows an error. The stored report feeds saveReport() on the GUI thread and keepInHistory(),
 * which does its database work on a pool thread. start() clears the previous run's results, and
 * both endings put the Start button back to the state last given to setStartEnabled().
 */
#include "console/selftest/SelfTestDialog.h"

#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QFormLayout>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSettings>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include "console/files/RememberedSettings.h"
#include "console/files/UserFiles.h"
#include "console/history/HistorySettings.h"
#include "history/DatabaseUrl.h"
#include "history/HistoryError.h"
#include "history/ReportText.h"
#include "history/RunKeeper.h"
#include "selftest/ReportHtml.h"
#include "selftest/ReportJson.h"

namespace nuv::console {
namespace {

// Where the settings profile chosen last is remembered.
constexpr const char* kProfileKey = "selftest/settingsProfile";

// Shown in the label only; profile_ itself stays empty when no profile is chosen, and that
// emptiness is what the code tests.
constexpr const char* kNoProfile = "none: the settings are not checked";

// The length is passed along because a string_view need not end in a zero byte.
QString text(std::string_view value) {
  return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
}

// The colours of the results: PASS green, FAIL red, SKIP and INCOMPLETE grey.
QColor resultColour(std::string_view result) {
  if (result == "PASS") return {0x1b, 0x7f, 0x2a};
  if (result == "FAIL") return {0xc0, 0x00, 0x00};
  return {0x70, 0x70, 0x70};
}

// Writes `contents` to `path` whole or not at all.
bool writeFile(const QString& path, const std::string& contents) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  // The result of write() is not looked at here: QSaveFile remembers a failed write, and commit()
  // then returns false and leaves the old file in place.
  file.write(contents.data(), static_cast<qint64>(contents.size()));
  return file.commit();
}

}  // namespace

// The dialog keeps a reference to the controller, so the controller must outlive it. The widgets
// are children of the dialog and go with it.
SelfTestDialog::SelfTestDialog(ConsoleController& controller, QWidget* parent)
    : QDialog(parent), controller_(controller) {
  setObjectName("SelfTest_dialog");
  setWindowTitle("Hub self-test");
  setModal(false);
  // No is the default button, so a stray Enter does not turn the motors. The four hooks set here
  // are called without a check for emptiness, so a replacement must be callable.
  confirmMotors = [this](const QString& question) {
    return QMessageBox::warning(this, "Hub self-test", question, QMessageBox::Yes | QMessageBox::No,
                                QMessageBox::No) == QMessageBox::Yes;
  };
  // A cancelled file dialog gives an empty string, which the callers of these path hooks take as
  // "change nothing".
  reportPath = [this](const QString& suggested) {
    return QFileDialog::getSaveFileName(this, "Save the self-test report", suggested,
                                        "HTML page (*.html)");
  };

  limitsPath = [this] {
    return QFileDialog::getOpenFileName(this, "Self-test limits", QString(), "JSON (*.json)");
  };
  // Opens in the folder of the current profile. With none chosen, the folder is left to the file
  // dialog.
  profilePath = [this](const QString& current) {
    return QFileDialog::getOpenFileName(this, "Settings profile the hub must match",
                                        current.isEmpty() ? QString() : QFileInfo(current).path(),
                                        "Settings profile (*.json)");
  };

  SelfTest_hub = new QComboBox(this);
  SelfTest_hub->setObjectName("SelfTest_hub");
  SelfTest_motors = new QCheckBox(
      "Run each motor for " + QString::fromStdString(selftest::motorRunTimeText()), this);
  SelfTest_motors->setObjectName("SelfTest_motors");
  SelfTest_power = new QSpinBox(this);
  SelfTest_power->setObjectName("SelfTest_power");
  // The range must be set before the value: a new spin box runs from 0 to 99 and would clamp a
  // larger default power.
  SelfTest_power->setRange(-32768, 32767);
  SelfTest_power->setValue(selftest::SelfTestOptions::kDefaultMotorPower);
  SelfTest_power->setToolTip(
      "Power from -32768 (full reverse) to 32767 (full forward), as nuvctl and nuvhub take it; "
      "the motor slider's scale, where Speed (-1,1) is power / 32000");
  // toggled fires only on a change and the box starts unticked, so the first state has to be set
  // by hand.
  SelfTest_power->setEnabled(false);
  connect(SelfTest_motors, &QCheckBox::toggled, SelfTest_power, &QWidget::setEnabled);
  SelfTest_start = new QPushButton("Start", this);
  SelfTest_start->setObjectName("SelfTest_start");
  connect(SelfTest_start, &QPushButton::clicked, this, [this] { start(); });

  SelfTest_limits = new QLabel("the built-in limits", this);
  SelfTest_limits->setObjectName("SelfTest_limits");
  auto* limitsButton = new QPushButton("Limits…", this);
  limitsButton->setObjectName("SelfTest_limits_button");
  limitsButton->setToolTip("Replace limits by name from a JSON file");
  connect(limitsButton, &QPushButton::clicked, this, [this] { chooseLimits(); });
  auto* limitsRow = new QHBoxLayout;
  limitsRow->addWidget(SelfTest_limits, 1);
  limitsRow->addWidget(limitsButton);

  // Only the path is remembered. The file is not opened here, so one that has since gone or broken
  // is reported by start().
  profile_ = QSettings(kSettingsOrganisation, kSettingsApplication).value(kProfileKey).toString();
  SelfTest_profile = new QLabel(profile_.isEmpty() ? kNoProfile : profile_, this);
  SelfTest_profile->setObjectName("SelfTest_profile");
  SelfTest_profile->setWordWrap(true);
  auto* profileButton = new QPushButton("Profile…", this);
  profileButton->setObjectName("SelfTest_profile_button");
  profileButton->setToolTip(
      "A settings profile (docs/settings.md): the check \"settings match PROFILE\" fails for "
      "each value the hub holds otherwise");
  connect(profileButton, &QPushButton::clicked, this, [this] { chooseProfile(); });
  SelfTest_profile_clear = new QPushButton("No profile", this);
  SelfTest_profile_clear->setObjectName("SelfTest_profile_clear");
  SelfTest_profile_clear->setEnabled(!profile_.isEmpty());
  connect(SelfTest_profile_clear, &QPushButton::clicked, this, [this] { clearProfile(); });
  auto* profileRow = new QHBoxLayout;
  profileRow->addWidget(SelfTest_profile, 1);
  profileRow->addWidget(profileButton);
  profileRow->addWidget(SelfTest_profile_clear);

  auto* form = new QFormLayout;
  form->addRow("Hub", SelfTest_hub);
  form->addRow(SelfTest_motors);
  form->addRow("Motor power", SelfTest_power);
  form->addRow("Limits", limitsRow);
  form->addRow("Settings profile", profileRow);

  // The five columns and their order must match the cells that addCheck() fills in.
  SelfTest_checks = new QTableWidget(0, 5, this);
  SelfTest_checks->setObjectName("SelfTest_checks");
  SelfTest_checks->setHorizontalHeaderLabels({"Result", "Check", "Measured", "Limits", "Detail"});
  SelfTest_checks->horizontalHeader()->setStretchLastSection(true);
  SelfTest_checks->verticalHeader()->hide();
  SelfTest_checks->setEditTriggers(QAbstractItemView::NoEditTriggers);
  SelfTest_checks->setMinimumSize(760, 320);

  SelfTest_outcome = new QLabel(this);
  SelfTest_outcome->setObjectName("SelfTest_outcome");
  QFont large = SelfTest_outcome->font();
  large.setPointSizeF(large.pointSizeF() * 2.5);
  large.setBold(true);
  SelfTest_outcome->setFont(large);
  SelfTest_outcome->hide();
  SelfTest_verdict = new QLabel(this);
  SelfTest_verdict->setObjectName("SelfTest_verdict");
  SelfTest_verdict->setWordWrap(true);
  auto* verdictRow = new QHBoxLayout;
  verdictRow->addWidget(SelfTest_outcome, 0, Qt::AlignVCenter);
  verdictRow->addWidget(SelfTest_verdict, 1);

  // Close has the reject role and so reaches close() below, while the save button's action role
  // leaves the dialog open.
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  SelfTest_save = buttons->addButton("Save report…", QDialogButtonBox::ActionRole);
  SelfTest_save->setObjectName("SelfTest_save");
  SelfTest_save->setEnabled(false);
  connect(SelfTest_save, &QPushButton::clicked, this, [this] { saveReport(); });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);

  SelfTest_history = new QLabel(this);
  SelfTest_history->setObjectName("SelfTest_history");
  SelfTest_history->setWordWrap(true);
  // Where the report was saved: a line of its own, so a long path never covers the table.
  SelfTest_saved = new QLabel(this);
  SelfTest_saved->setObjectName("SelfTest_saved");
  SelfTest_saved->setTextInteractionFlags(Qt::TextSelectableByMouse);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(SelfTest_start, 0, Qt::AlignLeft);
  layout->addWidget(SelfTest_checks, 1);
  layout->addLayout(verdictRow);
  layout->addWidget(SelfTest_history);
  layout->addWidget(SelfTest_saved);
  layout->addWidget(buttons);
}

// Returning without calling the base class keeps the dialog open, since QDialog would take Esc as
// reject. Esc with a modifier, or with no test running, goes to QDialog as usual.
void SelfTestDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier &&
      controller_.selfTesting()) {
    controller_.emergencyStopClicked();
    return;
  }
  QDialog::keyPressEvent(event);
}

// An entry's position in the list is its module number, which start() relies on. The choice is
// kept by position, not by address: with entry 1 chosen, a new list of two keeps entry 1, while a
// list of one falls back to entry 0.
void SelfTestDialog::showHubs(const ConnectionInfo& hubs) {
  const int chosen = SelfTest_hub->currentIndex();
  SelfTest_hub->clear();
  for (int module = 0; module < hubs.moduleCount(); ++module) {
    SelfTest_hub->addItem(QString("Module %1 (address %2)")
                              .arg(module)
                              .arg(hubs.addresses[static_cast<std::size_t>(module)]));
  }
  if (chosen >= 0 && chosen < SelfTest_hub->count()) SelfTest_hub->setCurrentIndex(chosen);
}

// The wish is stored even while a test runs and the button stays off, so that finished() and
// failed() can apply the latest one when the run ends.
void SelfTestDialog::setStartEnabled(bool enabled) {
  startAllowed_ = enabled;
  SelfTest_start->setEnabled(enabled && !controller_.selfTesting());
}

// Everything that can refuse the run comes first: no hub, an unusable profile, zero power, a No to
// the question. The old results are cleared only once the controller has accepted.
void SelfTestDialog::start() {
  const int module = SelfTest_hub->currentIndex();
  // The index is -1 while the hub list is empty.
  if (module < 0) return;
  selftest::SelfTestOptions options;
  options.runMotors = SelfTest_motors->isChecked();
  // The power box keeps its value when the motors are left out; it then means nothing.
  if (options.runMotors) options.motorPower = SelfTest_power->value();
  options.limits = limits_;
  try {
    options.settings = readProfile();
  } catch (const std::exception& error) {
    // Nothing is sent to the hub from a profile that cannot be used.
    warn("SelfTest_profile_failure",
         "The settings profile cannot be used, so the self-test did not start:\n" +
             QString::fromStdString(error.what()));
    return;
  }
  if (options.runMotors) {
    // Zero lies inside the spin box's range, so it is caught here, before the question is asked.
    // Without the motors the power is not looked at.
    if (options.motorPower == 0) {
      SelfTest_verdict->setText("A motor power of 0 turns no motor: choose another power.");
      return;
    }
    const QString question =
        QString(
            "Every motor of %1 will turn at power %2 for %3, one after the other.\n\n"
            "As in every self-test, the servos move too. %4.\n\n"
            "Make sure nothing is caught by the motors or the servos and that they may move "
            "freely.\n\nRun the motors?")
            .arg(SelfTest_hub->currentText())
            .arg(options.motorPower)
            .arg(QString::fromStdString(selftest::motorRunTimeText()))
            .arg(QString::fromStdString(selftest::servoWarning()));
    if (!confirmMotors(question)) return;
  }
  // The callbacks touch widgets, so they must arrive on the GUI thread. They must also come after
  // this call returns, because the clearing below would wipe rows added during it.
  const bool started = controller_.selfTestRequested(
      module, options,
      {[this](const selftest::SelfTestCheck& check) { addCheck(check); },
       [this](const selftest::SelfTestReport& report) { finished(report); },
       [this](const std::string& why) { failed(why); }});
  // A refused request leaves the table, the verdict and the report of the previous run as they
  // were.
  if (!started) return;
  // Kept apart from limits_, which the Limits button can replace while the run is still going; the
  // history must record the limits the run was judged by.
  runLimits_ = options.limits;
  SelfTest_history->clear();
  SelfTest_saved->clear();
  report_.reset();
  SelfTest_checks->setRowCount(0);
  SelfTest_save->setEnabled(false);
  // An empty word hides the large label until the new verdict is there.
  showOutcome({}, {});
  SelfTest_verdict->setText("Testing " + SelfTest_hub->currentText() +
                            "… E-STOP (or Esc, or F12) ends the test.");
  SelfTest_start->setEnabled(false);
}

// Takes one finished check and appends it as the last row. The table owns the items it is given.
void SelfTestDialog::addCheck(const selftest::SelfTestCheck& check) {
  const int row = SelfTest_checks->rowCount();
  SelfTest_checks->insertRow(row);
  const QString cells[] = {text(selftest::verdictText(check.verdict)), text(check.name),
                           text(check.measured), text(check.limits), text(check.detail)};
  for (int column = 0; column < 5; ++column) {
    SelfTest_checks->setItem(row, column, new QTableWidgetItem(cells[column]));
  }
  QTableWidgetItem* result = SelfTest_checks->item(row, 0);
  const QColor colour = resultColour(selftest::verdictText(check.verdict));
  result->setForeground(colour);
  // The same colour at an alpha of 0x24, 36 of 255 or about 14 percent, so the tint stays pale
  // behind the full-strength text.
  result->setBackground(QColor(colour.red(), colour.green(), colour.blue(), 0x24));
  QFont bold = result->font();
  bold.setBold(true);
  result->setFont(bold);
  result->setTextAlignment(Qt::AlignCenter);
  // Columns 0 to 3 are fitted to their contents after each row; Detail is left out because it
  // stretches over the remaining width.
  for (int column = 0; column < 4; ++column) SelfTest_checks->resizeColumnToContents(column);
  SelfTest_checks->scrollToBottom();
}

// The verdict line is built from the report as it came, while saving and the history use the
// completed copy in report_.
void SelfTestDialog::finished(const selftest::SelfTestReport& report) {
  // A run an E-STOP dropped before it began lists its checks only now.
  if (SelfTest_checks->rowCount() == 0) {
    for (const auto& check : report.checks) addCheck(check);
  }
  // Where and by whom, as the history keeps it; the controller knows the bridge.
  selftest::SelfTestReport kept = report;
  const history::Bench here = history::thisBench();
  kept.bench.station = here.station;
  kept.bench.operatorName = here.operatorName;
  // This comes after the bench fields are filled in, so that the station and operator names go
  // through validReport() too.
  report_ = history::validReport(std::move(kept));  // the hub's texts as every output takes them
  const std::string_view outcome = selftest::outcomeText(report.outcome());
  showOutcome(text(outcome), resultColour(outcome));
  QString verdict = QString("Verdict: %1 (hub %2: %3)")
                        .arg(text(outcome))
                        .arg(report.hubAddress)
                        .arg(QString::fromStdString(selftest::countsText(report)));
  if (report.stoppedByEmergencyStop) verdict += ". Stopped by E-STOP.";
  SelfTest_verdict->setText(verdict);
  SelfTest_save->setEnabled(true);
  SelfTest_start->setEnabled(startAllowed_);
  keepInHistory(*report_);
}

// The record, the address and the local path are worked out here on the GUI thread and copied into
// the task. The task does not capture the dialog, so it can finish even if the dialog is destroyed
// meanwhile; the watcher, a child of the dialog, then goes and no note is shown.
void SelfTestDialog::keepInHistory(const selftest::SelfTestReport& report) {
  const auto record = history::recordOf(report, runLimits_, "");
  const std::string url = historyDatabase().toStdString();
  const std::string local = history::defaultDatabasePath();
  SelfTest_history->setText("Keeping the run in the history…");
  // Removes the red that a failed attempt of an earlier run may have left.
  SelfTest_history->setStyleSheet("");
  // The note, and whether the run was kept at all (a run kept nowhere is said in red).
  using Note = std::pair<bool, QString>;
  auto* watcher = new QFutureWatcher<Note>(this);
  // Connected before setFuture(), so that a task that ends at once is not missed.
  connect(watcher, &QFutureWatcher<Note>::finished, this, [this, watcher] {
    const auto [kept, note] = watcher->result();
    SelfTest_history->setText(note);
    SelfTest_history->setStyleSheet(kept ? "" : "color: #c00;");
    watcher->deleteLater();
  });
  watcher->setFuture(QtConcurrent::run([record, url, local]() -> Note {
    // An exception leaving the task would be thrown again by result() in the slot on the GUI
    // thread, so it is turned into a note here.
    try {
      const auto kept = history::keepRun(record, url, local);
      // A waiting run counts as kept, so its note is not red even though it states the problem.
      if (kept.waiting) {
        return {true, QString::fromStdString(kept.problem + ". The run waits in the outbox of " +
                                             local + " and goes to the server with the next run.")};
      }
      return {true, QString::fromStdString("Kept in the history: " + history::shownUrl(url))};
    } catch (const std::exception& error) {
      return {false, QString::fromStdString("The run was not kept in the history: " +
                                            std::string(error.what()))};
    }
  }));
}

void SelfTestDialog::showOutcome(const QString& outcome, const QColor& colour) {
  SelfTest_outcome->setText(outcome);
  // name() gives the colour as hex text: PASS becomes "color: #1b7f2a;".
  SelfTest_outcome->setStyleSheet(QString("color: %1;").arg(colour.name()));
  SelfTest_outcome->setVisible(!outcome.isEmpty());
}

// The checks listed so far stay in the table. report_ was reset by start() and is not filled here,
// so there is nothing to save and the save button stays off.
void SelfTestDialog::failed(const std::string& why) {
  SelfTest_verdict->setText("The self-test ended with an error: " + QString::fromStdString(why) +
                            ". The hub was stopped; see the note beside the status if it did "
                            "not confirm.");
  SelfTest_start->setEnabled(startAllowed_);
}

void SelfTestDialog::chooseLimits() {
  const QString path = limitsPath();
  if (path.isEmpty()) return;
  // Overrides go onto a fresh set, not onto limits_, so a second file replaces the first instead
  // of adding to it. A file that fails halfway leaves limits_ untouched.
  selftest::SelfTestLimits limits;
  const QString limitsFile = QDir::toNativeSeparators(path);
  try {
    limits.applyOverridesFromFile(limitsFile.toStdString());
  } catch (const std::exception& error) {
    // Whatever the file holds, the console goes on, its hubs live: the limits stay as they were.
    QString why = QString::fromStdString(error.what());
    // The warning already names the file, so a leading "path: " is cut from the error. The path is
    // escaped because backslashes and dots have a meaning in a pattern.
    why.remove(QRegularExpression("^" + QRegularExpression::escape(limitsFile) + ": "));
    warn("SelfTest_limits_failure", "The limits file " + path + " cannot be used: " + why);
    return;
  }
  limits_ = limits;
  SelfTest_limits->setText(path);
}

// The file is read once to prove that it can be used and the result is dropped; start() reads it
// again through readProfile(). The path is stored and remembered only after that reading succeeds.
void SelfTestDialog::chooseProfile() {
  const QString path = profilePath(profile_);
  if (path.isEmpty()) return;
  try {
    (void)selftest::settingsProfileFile(QDir::toNativeSeparators(path).toStdString());
  } catch (const std::exception& error) {
    // The profile stays as it was.
    warn("SelfTest_profile_failure",
         "This settings profile cannot be used:\n" + QString::fromStdString(error.what()));
    return;
  }
  profile_ = path;
  QSettings(kSettingsOrganisation, kSettingsApplication).setValue(kProfileKey, path);
  SelfTest_profile->setText(path);
  SelfTest_profile_clear->setEnabled(true);
}

void SelfTestDialog::clearProfile() {
  profile_.clear();
  // Removing the key makes the next dialog read an empty path, which means no profile.
  QSettings(kSettingsOrganisation, kSettingsApplication).remove(kProfileKey);
  SelfTest_profile->setText(kNoProfile);
  SelfTest_profile_clear->setEnabled(false);
}

// An empty optional tells the self-test to make no settings check. Errors pass through to start(),
// which reports them and does not start.
std::optional<selftest::SelfTestOptions::SettingsProfile> SelfTestDialog::readProfile() const {
  if (profile_.isEmpty()) return std::nullopt;
  return selftest::settingsProfileFile(QDir::toNativeSeparators(profile_).toStdString());
}

// open() returns at once instead of waiting for an answer, so the box must live on the heap and
// delete itself when closed.
void SelfTestDialog::warn(const QString& name, const QString& text) {
  auto* box = new QMessageBox(QMessageBox::Warning, "Hub self-test", text, QMessageBox::Ok, this);
  box->setObjectName(name);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
}

void SelfTestDialog::saveReport() {
  if (!report_) return;
  const QString suggested =
      newUserFilePath(QString("selftest-hub%1").arg(report_->hubAddress), "html");
  QString path = reportPath(suggested);
  if (path.isEmpty()) return;
  // A name typed without the ending gets it: "bench" becomes "bench.html", while "bench.HTML"
  // stays as it is.
  if (!path.endsWith(".html", Qt::CaseInsensitive)) path += ".html";
  const QFileInfo page(path);
  // completeBaseName() cuts only the last ending, so "hub2.final.html" pairs with
  // "hub2.final.json" rather than "hub2.json".
  const QString jsonPath = page.dir().filePath(page.completeBaseName() + ".json");
  // The page is written first, and if that fails the JSON is not attempted.
  if (writeFile(path, selftest::reportHtml(*report_)) &&
      writeFile(jsonPath, selftest::reportJson(*report_).dump(2) + "\n")) {
    SelfTest_saved->setText("Saved " + path + " and " + jsonPath);
  } else {
    QMessageBox::warning(this, "Hub self-test", "Could not write the report to " + path);
  }
}

}  // namespace nuv::console
