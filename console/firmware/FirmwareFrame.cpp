/*
 * Builds the widgets of the firmware view and gives its owner small calls to fill them; it decides
 * nothing about flashing itself. Clicks go out through the two handlers, and texts, progress and
 * the chosen file come in through the setters. The constructor lays everything out in one grid:
 * text box, version label, a row of buttons with the progress bar, and an area for the address
 * panels. That area is emptied and refilled through clearDeviceInfo and addDeviceInfo, while the
 * other widgets stay.
 */
#include "console/firmware/FirmwareFrame.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTextCursor>
#include <algorithm>

#include "console/widgets/PanelWidgets.h"
#include "version/Version.h"

namespace nuv::console {
namespace {

constexpr int kBorder = 5;
constexpr int kTextLines = 11;
constexpr int kTextCharacters = 50;
constexpr int kLabelCharacters = 10;

QString interfaceVersionText() { return QString("Interface Version: ") + nuv::kVersion; }

QPushButton* namedButton(const char* name, const char* text, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(name);
  return button;
}

}  // namespace

FirmwareFrame::FirmwareFrame(Handlers handlers, QWidget* parent) : QFrame(parent) {
  setObjectName("firmware_tab");
  setFrameStyle(QFrame::Panel | QFrame::Sunken);
  setLineWidth(kBorder);
  auto* grid = new QGridLayout(this);

  warning_block = new QPlainTextEdit(this);
  warning_block->setObjectName("warning_block");
  warning_block->setReadOnly(true);
  warning_block->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  warning_block->setWordWrapMode(QTextOption::WordWrap);
  warning_block->setStyleSheet("QPlainTextEdit { background: #bcbcbc; }");
  // The size comes from the box's own font, in characters and lines, so it follows the font in
  // use.
  warning_block->setMinimumSize(charactersWide(*warning_block, kTextCharacters),
                                warning_block->fontMetrics().lineSpacing() * kTextLines);
  grid->addWidget(warning_block, 0, 0);
  // The text box takes the spare height; the other rows keep their own.
  grid->setRowStretch(0, 1);

  firmware_label = new QLabel(interfaceVersionText(), this);
  firmware_label->setObjectName("firmware_label");
  firmware_label->setTextFormat(Qt::PlainText);
  firmware_label->setMinimumWidth(charactersWide(*firmware_label, kLabelCharacters));
  firmware_label->setContentsMargins(kBorder, kBorder, kBorder, kBorder);
  grid->addWidget(firmware_label, 1, 0);

  auto* buttons = new QHBoxLayout;
  Choose_button = namedButton("Choose_button", "Choose .bin file", this);
  Flash_button = namedButton("Flash_button", "Flash", this);
  // The handlers are called without a test, so both must hold a function: an empty one throws on
  // the click.
  connect(Choose_button, &QPushButton::clicked, this,
          [select = std::move(handlers.firmware_bin_select)] { select(); });
  connect(Flash_button, &QPushButton::clicked, this,
          [flash = std::move(handlers.firmware_flash)] { flash(); });
  buttons->addWidget(Choose_button);
  buttons->addWidget(Flash_button);
  Flash_keep_settings = new QCheckBox("Keep the hub's settings", this);
  Flash_keep_settings->setObjectName("Flash_keep_settings");
  Flash_keep_settings->setChecked(true);
  Flash_keep_settings->setToolTip(
      "Flash reads every setting of the hub on USB before, saves them as a profile file, and "
      "writes them back after, each read back. The hub's address is kept either way.");
  buttons->addWidget(Flash_keep_settings);
  Firmware_file = new QLabel(this);
  Firmware_file->setObjectName("Firmware_file");
  Firmware_file->setTextInteractionFlags(Qt::TextSelectableByMouse);
  buttons->addWidget(Firmware_file);
  buttons->addStretch(1);
  // Hidden until the first flash; then it shows the last one's progress.
  Flash_progress = new QProgressBar(this);
  Flash_progress->setObjectName("Flash_progress");
  Flash_progress->setFormat("%v of %m bytes written");
  Flash_progress->hide();
  buttons->addWidget(Flash_progress, 1);
  grid->addLayout(buttons, 2, 0);

  Device_info_frame1 = new QWidget(this);
  Device_info_frame1->setObjectName("Device_info_frame1");
  deviceInfoGrid_ = new QGridLayout(Device_info_frame1);
  deviceInfoGrid_->setContentsMargins(0, 0, 0, 0);
  grid->addWidget(Device_info_frame1, 4, 0);
}

void FirmwareFrame::appendText(const QString& text) {
  // A separate cursor adds the text at the end wherever the user's own cursor stands. insertText
  // starts no new paragraph, so callers bring their own line breaks.
  QTextCursor end(warning_block->document());
  end.movePosition(QTextCursor::End);
  end.insertText(text);
}

void FirmwareFrame::showFirmwareVersion(const QString& version) {
  // setText replaces the whole label, so the interface line is built again.
  firmware_label->setText(interfaceVersionText() + "\nFirmware Version: " + version);
}

void FirmwareFrame::setFlashEnabled(bool enabled) { Flash_button->setEnabled(enabled); }

bool FirmwareFrame::keepSettings() const { return Flash_keep_settings->isChecked(); }

void FirmwareFrame::showProgress(qint64 written, qint64 size) {
  Flash_progress->show();
  // A maximum of 0 would turn the bar into a busy indicator, so (0, 0) becomes 0 of 1. The maximum
  // is set before the value because QProgressBar ignores a value outside its range.
  Flash_progress->setMaximum(static_cast<int>(std::max<qint64>(size, 1)));
  Flash_progress->setValue(static_cast<int>(written));
}

void FirmwareFrame::showChosenFile(const QString& text, const QString& path) {
  Firmware_file->setText(text);
  Firmware_file->setToolTip(path);
}

void FirmwareFrame::clearDeviceInfo() {
  // Deleting a direct child takes what is inside it along, and Qt drops it from the layout. The
  // search is for widgets, so the grid, itself a child of the area, survives.
  for (auto* frame :
       Device_info_frame1->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    delete frame;
  }
}

void FirmwareFrame::addDeviceInfo(int module, QWidget& panel) {
  addPanelFrame(*deviceInfoGrid_, 1, module, panel);
}

}  // namespace nuv::console
