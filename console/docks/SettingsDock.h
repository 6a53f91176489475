#pragma once

#include <QDockWidget>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "console/core/HubRunner.h"
#include "console/core/SettingsController.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace nuv::console {

// The "Settings" dock: every setting of the chosen hub (protocol/settings.def) with its
// value as last read, unit, power-up value and what became of the last value written. A
// value edited in place is written and confirmed by reading it back; a value the hub
// refused or did not take is shown as such. "Save profile…" writes the values read to a
// profile (those off their power-up value), "Load and apply…" shows how a profile differs
// from the hub before writing it.
class SettingsDock : public QDockWidget {
 public:
  // What the dock asks of the window: hub work run on the hub I/O thread, and the
  // addresses of the hubs the last CONNECT found.
  struct Hubs {
    std::function<void(HubRunner::Work)> work;
    std::function<std::vector<std::uint8_t>()> addresses;
  };

  explicit SettingsDock(Hubs hubs, QWidget* parent = nullptr);

  // The window tells the dock: CONNECT found the hubs again; a flash ended (the hub
  // restarted). The values read before are forgotten.
  void hubsFound();
  void flashEnded();

  // The file to save to or load from; a file dialog unless replaced (tests choose).
  std::function<QString()> chooseSaveFile;
  std::function<QString()> chooseLoadFile;
  // Shows how a profile differs from the hub; true to apply it. A dialog unless replaced.
  std::function<bool(const std::vector<SettingDifference>&)> confirmApply;
  // Tells the user of a profile that cannot be used or saved. A message box unless replaced.
  std::function<void(const QString&)> showProblem;

  [[nodiscard]] SettingsController& controller() { return *controller_; }

 private:
  void refreshHubs();
  void readChosenHub();
  void showState();
  void valueEdited(int row);
  void saveProfileClicked();
  void loadAndApplyClicked();
  [[nodiscard]] std::optional<std::uint8_t> chosenHub() const;

  Hubs hubs_;
  std::unique_ptr<SettingsController> controller_;
  QComboBox* Settings_hub = nullptr;
  QPushButton* Settings_read = nullptr;
  QPushButton* Save_profile_button = nullptr;
  QPushButton* Load_apply_button = nullptr;
  QTableWidget* Settings_table = nullptr;
  QLabel* Settings_status = nullptr;
  bool filling_ = false;
};

}  // namespace nuv::console
