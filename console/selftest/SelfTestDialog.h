#pragma once

#include <QDialog>
#include <functional>
#include <optional>

#include "console/core/ConsoleController.h"
#include "selftest/SelfTestReport.h"

class QCheckBox;
class QColor;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace nuv::console {

// "Self-test…": picks a hub, whether the motors run and, optionally, a settings profile the
// hub's settings must match (the check "settings match PROFILE", as nuvctl selftest
// --settings makes it; the profile chosen last is offered again next time), starts the hub
// self-test through the controller, lists each check as it ends (PASS green, FAIL red, SKIP grey),
// shows the verdict large and saves the report as an HTML page with its JSON beside it; every run
// that ends is kept in the self-test history. Not modal: E-STOP stays in reach (the E-STOP key of
// every window) and ends a running test. Esc closes the dialog, but while a self-test runs
// it is E-STOP: a key pressed to stop what turns must not just hide it.
class SelfTestDialog : public QDialog {
 public:
  SelfTestDialog(ConsoleController& controller, QWidget* parent);

  // Asks whether the motors may turn; true to go on. A message box unless replaced
  // (tests answer it themselves).
  std::function<bool(const QString& question)> confirmMotors;
  // Where "Save report…" writes the HTML page (the JSON goes beside it, .json): a file
  // dialog unless replaced.
  std::function<QString(const QString& suggested)> reportPath;
  // The limits file "Limits…" reads: a file dialog unless replaced.
  std::function<QString()> limitsPath;
  // The settings profile "Profile…" reads, given the one chosen now (or ""): a file dialog
  // unless replaced.
  std::function<QString(const QString& current)> profilePath;

  // The hubs connected now, for the hub list.
  void showHubs(const ConnectionInfo& hubs);
  // Whether a self-test can start now (the window's state).
  void setStartEnabled(bool enabled);

  [[nodiscard]] const std::optional<selftest::SelfTestReport>& report() const { return report_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void start();
  void addCheck(const selftest::SelfTestCheck& check);
  void finished(const selftest::SelfTestReport& report);
  // The self-test ended without a report: `why` is what went wrong.
  void failed(const std::string& why);
  // The large verdict word, in its colour; none while no verdict stands.
  void showOutcome(const QString& outcome, const QColor& colour);
  void saveReport();
  void chooseLimits();
  void chooseProfile();
  // Back to no settings check; forgotten for the next time too.
  void clearProfile();
  // The profile of the settings check, read afresh (the file may have changed since it was
  // chosen); none without one. Throws ProfileError for one that cannot be used.
  [[nodiscard]] std::optional<selftest::SelfTestOptions::SettingsProfile> readProfile() const;
  // A warning in a box of its own named `name`, over the dialog; the console goes on.
  void warn(const QString& name, const QString& text);
  // Keeps the run in the history database of the settings, off the GUI thread, and says
  // where it went.
  void keepInHistory(const selftest::SelfTestReport& report);

  ConsoleController& controller_;
  std::optional<selftest::SelfTestReport> report_;
  bool startAllowed_ = false;
  selftest::SelfTestLimits limits_;
  selftest::SelfTestLimits runLimits_;  // those of the run under way
  QString profile_;                     // the settings profile's path; "" for none

  QComboBox* SelfTest_hub;
  QCheckBox* SelfTest_motors;
  QSpinBox* SelfTest_power;
  QLabel* SelfTest_limits;
  QLabel* SelfTest_profile;
  QPushButton* SelfTest_profile_clear;
  QPushButton* SelfTest_start;
  QTableWidget* SelfTest_checks;
  QLabel* SelfTest_outcome;
  QLabel* SelfTest_verdict;
  QPushButton* SelfTest_save;
  QLabel* SelfTest_history;
  QLabel* SelfTest_saved;
};

}  // namespace nuv::console
