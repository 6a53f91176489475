/*
 * Shows one hub's settings in a table and turns edited cells and profile files into reads and
 * writes. Both kinds of write go through the controller's `apply`; the controller then calls
 * `showState`, which redraws the dock from the controller's state, so the table is a view and not
 * the place where values are kept. A table row, an entry of `settingKeys()` and an entry of the
 * readings share one index. While `showState` fills cells, `filling_` keeps those changes from
 * being taken for the user's edits.
 */
#include "console/docks/SettingsDock.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "device/SettingsProfile.h"

namespace nuv::console {
namespace {

// The order is the table's column order, and the header labels set in the constructor must follow
// it. `kColumns` stays last, because its value is the number of columns.
enum Column { kSetting, kValue, kUnit, kPowerUp, kReadBack, kColumns };

QString text(const std::string& value) { return QString::fromStdString(value); }

// An empty `wire` means that no value is known; it is dereferenced only when set.
QString valueText(const SettingKey& key, const std::optional<std::int64_t>& wire) {
  return wire ? text(settingText(*key.value, *wire)) : QStringLiteral("unknown");
}

// What became of the last value written, for the read-back column.
QString outcomeText(const SettingOutcome& outcome) {
  switch (outcome.status) {
    case SettingOutcome::Status::kTaken:
      return "confirmed";
    case SettingOutcome::Status::kRefused:
      return "refused " + text(settingText(*outcome.key->value, outcome.wanted)) + " (NACK)";
    case SettingOutcome::Status::kNotTaken:
      // The value read back can itself be missing, in which case `valueText` puts "unknown" after
      // "hub holds".
      return "not taken: wrote " + text(settingText(*outcome.key->value, outcome.wanted)) +
             ", hub holds " + valueText(*outcome.key, outcome.readBack);
    case SettingOutcome::Status::kUnknown:
      break;
  }
  return "unknown: " + text(outcome.problem);
}

// Runs modally: `exec` returns when the dialog closes, and the result is true only if it was
// accepted, which the Apply button does. With no differences the table is empty, but Apply can
// still be pressed. The widgets are children of the dialog on the stack and go with it.
bool differencesDialog(QWidget* parent, const std::vector<SettingDifference>& differences) {
  QDialog dialog(parent);
  dialog.setObjectName("Settings_diff_dialog");
  dialog.setWindowTitle("Apply profile");
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(new QLabel(
      differences.empty() ? "The hub already holds every value of the profile."
                          : QString("The profile changes %1 settings:").arg(differences.size()),
      &dialog));
  auto* table = new QTableWidget(static_cast<int>(differences.size()), 3, &dialog);
  table->setObjectName("Settings_diff_table");
  table->setHorizontalHeaderLabels({"Setting", "Hub", "Profile"});
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  for (int row = 0; row < table->rowCount(); ++row) {
    const auto& difference = differences[static_cast<std::size_t>(row)];
    table->setItem(row, 0, new QTableWidgetItem(text(difference.key->key)));
    table->setItem(row, 1, new QTableWidgetItem(valueText(*difference.key, difference.hub)));
    table->setItem(
        row, 2,
        new QTableWidgetItem(text(settingText(*difference.key->value, difference.profile))));
  }
  table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  layout->addWidget(table);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Apply | QDialogButtonBox::Cancel, &dialog);
  // Apply has a role for which the button box does not emit `accepted`, so its click is connected
  // to the dialog directly. Cancel does arrive through `rejected`.
  QObject::connect(buttons->button(QDialogButtonBox::Apply), &QPushButton::clicked, &dialog,
                   &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(buttons);
  dialog.resize(520, 420);
  return dialog.exec() == QDialog::Accepted;
}

}  // namespace

SettingsDock::SettingsDock(Hubs hubs, QWidget* parent)
    : QDockWidget("Settings", parent), hubs_(std::move(hubs)) {
  setObjectName("Settings_dock");
  QPointer<SettingsDock> self(this);
  controller_ = std::make_unique<SettingsController>(
      [this](HubRunner::Work work) { hubs_.work(std::move(work)); },
      [self](std::function<void()> action) {
        // Queued, so the action runs later from the event loop of the thread the dock lives in,
        // whichever thread posts it. Widgets must be touched on that thread alone.
        if (self) QMetaObject::invokeMethod(self.data(), std::move(action), Qt::QueuedConnection);
      },
      [this] { showState(); });
  // These four hooks are set here, so a replacement has to be assigned after construction. The
  // click handlers look them up at each use.
  chooseSaveFile = [this] {
    return QFileDialog::getSaveFileName(this, "Save profile", {}, "Profiles (*.json)");
  };
  chooseLoadFile = [this] {
    return QFileDialog::getOpenFileName(this, "Load and apply profile", {}, "Profiles (*.json)");
  };
  confirmApply = [this](const std::vector<SettingDifference>& differences) {
    return differencesDialog(this, differences);
  };
  showProblem = [this](const QString& problem) { QMessageBox::warning(this, "Settings", problem); };

  auto* content = new QWidget(this);
  auto* layout = new QVBoxLayout(content);
  auto* controls = new QHBoxLayout;
  Settings_hub = new QComboBox(content);
  Settings_hub->setObjectName("Settings_hub");
  Settings_read = new QPushButton("Read", content);
  Settings_read->setObjectName("Settings_read");
  Save_profile_button = new QPushButton("Save profile…", content);
  Save_profile_button->setObjectName("Save_profile_button");
  Load_apply_button = new QPushButton("Load and apply…", content);
  Load_apply_button->setObjectName("Load_apply_button");
  controls->addWidget(new QLabel("Hub:", content));
  controls->addWidget(Settings_hub);
  controls->addWidget(Settings_read);
  controls->addStretch(1);
  controls->addWidget(Save_profile_button);
  controls->addWidget(Load_apply_button);
  layout->addLayout(controls);

  const auto& keys = settingKeys();
  Settings_table = new QTableWidget(static_cast<int>(keys.size()), kColumns, content);
  Settings_table->setObjectName("Settings_table");
  Settings_table->setHorizontalHeaderLabels({"Setting", "Value", "Unit", "Power-up", "Read-back"});
  Settings_table->verticalHeader()->hide();
  Settings_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  Settings_table->horizontalHeader()->setStretchLastSection(true);
  // Each cell gets its item here, once; `showState` later changes the items and relies on `item()`
  // not being null. Setting, unit and power-up value do not depend on the hub, so they are filled
  // in now and left alone.
  for (int row = 0; row < Settings_table->rowCount(); ++row) {
    const SettingKey& key = keys[static_cast<std::size_t>(row)];
    for (int column = 0; column < kColumns; ++column) {
      auto* item = new QTableWidgetItem;
      // Items are editable by default; the flag is taken from every column but the value.
      if (column != kValue) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
      Settings_table->setItem(row, column, item);
    }
    Settings_table->item(row, kSetting)->setText(text(key.key));
    Settings_table->item(row, kUnit)->setText(text(std::string(key.value->unit)));
    Settings_table->item(row, kPowerUp)
        ->setText(text(settingText(*key.value, powerUpWire(*key.value))));
  }
  layout->addWidget(Settings_table, 1);
  Settings_status = new QLabel(content);
  Settings_status->setObjectName("Settings_status");
  Settings_status->setWordWrap(true);
  layout->addWidget(Settings_status);
  setWidget(content);

  connect(Settings_read, &QPushButton::clicked, this, [this] { readChosenHub(); });
  // `activated` fires when the user picks an entry, not when `refreshHubs` clears and refills the
  // list, so refreshing the list does not start a read.
  connect(Settings_hub, &QComboBox::activated, this, [this] { readChosenHub(); });
  connect(Save_profile_button, &QPushButton::clicked, this, [this] { saveProfileClicked(); });
  connect(Load_apply_button, &QPushButton::clicked, this, [this] { loadAndApplyClicked(); });
  // Connected after the rows were filled, so that filling did not count as editing. The signal
  // also comes for changes of font, tooltip or colour and for other columns; the two conditions
  // leave the user's edits of values.
  connect(Settings_table, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    if (!filling_ && item->column() == kValue) valueEdited(item->row());
  });
  connect(this, &QDockWidget::visibilityChanged, this, [this](bool visible) {
    if (visible) refreshHubs();
  });
  // The list of hubs is still empty here, so the dock starts with its buttons and table disabled.
  showState();
}

// The old values are dropped before the list is rebuilt, so a hub that stays chosen does not show
// them as current. `flashEnded` leaves the list alone, as a flash does not bring a new set of
// addresses to it.
void SettingsDock::hubsFound() {
  controller_->forget("Hubs found again: choose one and read its settings");
  refreshHubs();
}

void SettingsDock::flashEnded() {
  controller_->forget("A hub was flashed and restarted: read its settings again");
}

void SettingsDock::refreshHubs() {
  // Taken before `clear()`, which loses the choice.
  const auto chosen = chosenHub();
  Settings_hub->clear();
  for (const auto address : hubs_.addresses()) {
    Settings_hub->addItem(QString("Hub %1").arg(address), address);
  }
  if (chosen) {
    // With hub 3 chosen before and addresses {2, 3} now, index 1 is chosen again. With {2} alone,
    // `findData` gives -1 and the box keeps its first entry, hub 2.
    const int index = Settings_hub->findData(*chosen);
    if (index >= 0) Settings_hub->setCurrentIndex(index);
  }
  // Refilling the box does not raise `activated`, and the chosen hub may have changed, so the
  // table and buttons are brought up to date here.
  showState();
}

std::optional<std::uint8_t> SettingsDock::chosenHub() const {
  // An empty box has index -1; its data would convert to 0 and pass for an address.
  if (Settings_hub->currentIndex() < 0) return std::nullopt;
  return static_cast<std::uint8_t>(Settings_hub->currentData().toInt());
}

void SettingsDock::readChosenHub() {
  if (const auto hub = chosenHub()) controller_->read(*hub);
}

void SettingsDock::showState() {
  const auto hub = chosenHub();
  // The controller's values may belong to another hub than the one chosen in the box; they are
  // shown only when the two agree. The first test matters because two empty optionals also compare
  // equal.
  const bool shown = hub && controller_->hub() == hub;
  // While a read or write is under way all of these controls are disabled, so a second one cannot
  // be started from them.
  const bool usable = hub.has_value() && !controller_->busy();
  Settings_read->setEnabled(usable);
  Load_apply_button->setEnabled(usable);
  // Saving and editing need values that were read from this hub; reading and loading need just a
  // chosen hub.
  Save_profile_button->setEnabled(usable && shown && !controller_->readings().empty());
  Settings_table->setEnabled(usable && shown && !controller_->readings().empty());
  // Setting a text, font, tooltip or colour raises `itemChanged`. Without this flag, showing a
  // value would call `valueEdited` and write it to the hub again.
  filling_ = true;
  const auto& readings = controller_->readings();
  const auto& keys = settingKeys();
  for (int row = 0; row < Settings_table->rowCount(); ++row) {
    const SettingKey& key = keys[static_cast<std::size_t>(row)];
    auto* value = Settings_table->item(row, kValue);
    auto* readBack = Settings_table->item(row, kReadBack);
    if (!shown || readings.empty()) {
      value->setText(QString());
      readBack->setText(QString());
      continue;
    }
    // Indexed without a check: readings that are not empty must hold one entry per key, in the
    // order of `settingKeys()`.
    const SettingReading& reading = readings[static_cast<std::size_t>(row)];
    value->setText(valueText(key, reading.wire));
    QFont font = value->font();
    // Bold marks a value that is off its power-up value.
    font.setBold(reading.differsFromPowerUp());
    value->setFont(font);
    value->setToolTip(reading.wire ? QString() : text(reading.problem));
    const SettingOutcome* outcome = controller_->outcome(key.key);
    readBack->setText(outcome ? outcomeText(*outcome) : QString());
    // Anything but a confirmed write is red, an unknown outcome included. The default brush takes
    // the red away once a later write is confirmed or no outcome is left.
    readBack->setForeground(
        outcome && outcome->status != SettingOutcome::Status::kTaken ? QBrush(Qt::red) : QBrush());
  }
  filling_ = false;
  Settings_status->setText(text(controller_->message()));
}

// Writes one edited cell. Text that fails the checks is reported and not sent.
void SettingsDock::valueEdited(int row) {
  const auto hub = chosenHub();
  if (!hub) return;
  const SettingKey& key = settingKeys()[static_cast<std::size_t>(row)];
  const QString typed = Settings_table->item(row, kValue)->text().trimmed();
  try {
    // The typed number goes through the profile's checks: type and range.
    const std::string profile = "{\"format\": \"" + std::string(kProfileFormat) +
                                "\", \"version\": " + std::to_string(kProfileVersion) +
                                ", \"settings\": {\"" + key.key + "\": " + typed.toStdString() +
                                "}}";
    controller_->apply(*hub, parseProfile(profile, "value"));
  } catch (const ProfileError& error) {
    // Only the first problem is shown; the exception's own text stands in when the list is empty.
    const auto& problems = error.problems();
    showProblem(QString("%1 cannot be %2: %3")
                    .arg(text(key.key), typed,
                         text(problems.empty() ? error.what() : problems.front().message)));
    // Puts the last reading back in the cell in place of the rejected text.
    showState();
  }
}

void SettingsDock::saveProfileClicked() {
  const auto& readings = controller_->readings();
  // One unknown value is enough to refuse: the profile would lack that setting without saying so.
  if (!unknownKeys(readings).empty()) {
    showProblem("Some settings are unknown: read the hub again before saving its profile.");
    return;
  }
  const QString path = chooseSaveFile();
  if (path.isEmpty()) return;
  try {
    saveProfile(path.toStdString(), chosenValues(readings));
    // Written to the label and not to the controller, so the next `showState` replaces it with the
    // controller's message.
    Settings_status->setText("Saved the profile " + path);
  } catch (const std::exception& error) {
    showProblem(text(error.what()));
  }
}

// The file is loaded and checked in full before the hub is asked for anything, so a bad profile
// changes nothing. An empty path means that the choice was cancelled.
void SettingsDock::loadAndApplyClicked() {
  const auto hub = chosenHub();
  if (!hub) return;
  const QString path = chooseLoadFile();
  if (path.isEmpty()) return;
  SettingWires profile;
  try {
    profile = loadProfile(path.toStdString());
  } catch (const ProfileError& error) {
    showProblem("The profile was not applied; nothing was sent.\n\n" + text(error.what()));
    return;
  }
  if (controller_->hub() != hub) controller_->read(*hub);
  // Nothing has been written up to here: the read above only asks for values, and a refusal ends
  // the method. The profile is still needed for the comparison, so it is moved away only in the
  // call after it.
  if (!confirmApply(controller_->differences(profile))) return;
  controller_->apply(*hub, std::move(profile));
}

}  // namespace nuv::console
