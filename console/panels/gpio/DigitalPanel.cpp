#include "console/panels/gpio/DigitalPanel.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <algorithm>

#include "console/panels/gpio/ReadoutText.h"
#include "console/widgets/PanelWidgets.h"
#include "console/widgets/ReadoutAge.h"

namespace nuv::console {
namespace {

// Between the widgets of a pin's row: eight pins of two hubs side by side fit a 1280 px
// screen.
constexpr int kSpacing = 3;

// The background of the direction chosen, and of the other one once one was chosen.
constexpr const char* kSelectedColour = "#aaccff";
constexpr const char* kOtherColour = "#ffffff";

// A button that, when space is short, shrinks to `characters` characters of text (at
// least its own text) plus the style's margins, as narrow as a button sized by its text.
QPushButton* namedButton(const char* name, const char* text, QWidget* parent, int characters = 0) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(name);
  const int textWidth =
      std::max(charactersWide(*button, characters), button->fontMetrics().horizontalAdvance(text));
  const int margins =
      2 * (button->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button) +
           button->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button));
  button->setMinimumWidth(textWidth + margins);
  return button;
}

// Replaces the button's whole style sheet, so any other style set on it this way would be lost.
void setBackground(QPushButton* button, const char* colour) {
  button->setStyleSheet(QString("background-color: %1").arg(colour));
}

}  // namespace

DigitalPanel::DigitalPanel(Handlers handlers, QWidget* parent) : QFrame(parent) {
  setObjectName("digital_panel");
  setFrameStyle(QFrame::Box | QFrame::Sunken);  // a groove
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(5, 5, 5, 5);
  grid->setSpacing(kSpacing);

  digital_label_1 = new QLabel("Digital 0:", this);
  digital_label_1->setObjectName("digital_label_1");
  digital_label_1->setMinimumWidth(charactersWide(*digital_label_1, 8));
  grid->addWidget(digital_label_1, 0, 0, Qt::AlignLeft);

  auto* controls = new QWidget(this);
  auto* row = new QGridLayout(controls);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(kSpacing);
  input_button = namedButton("input_button", "IN", controls);
  setBackground(input_button, kSelectedColour);
  row->addWidget(input_button, 1, 0);
  output_button = namedButton("output_button", "OUT", controls);
  row->addWidget(output_button, 1, 1);
  auto* separator = new QFrame(controls);
  separator->setObjectName("Separator_1");
  separator->setFrameStyle(QFrame::VLine | QFrame::Sunken);
  separator->setFixedWidth(2 + 2 * 5);  // the line drawn centred, 5 px clear on each side
  row->addWidget(separator, 1, 3);
  auto* stateLabel = new QLabel("State read:", controls);
  stateLabel->setObjectName("State_label");
  row->addWidget(stateLabel, 1, 4);
  Checkbutton_1 = new QCheckBox(controls);
  Checkbutton_1->setObjectName("Checkbutton_1");
  Checkbutton_1->setEnabled(false);
  row->addWidget(Checkbutton_1, 1, 5);
  grid->addWidget(controls, 0, 1);

  poll_button = namedButton("poll_button", "POLL", this, 5);
  grid->addWidget(poll_button, 0, 2, Qt::AlignRight);
  grid->setColumnStretch(2, 1);

  connect(input_button, &QPushButton::clicked, this, std::move(handlers.setInputCallback));
  connect(output_button, &QPushButton::clicked, this, std::move(handlers.setOutputCallback));
  connect(Checkbutton_1, &QCheckBox::clicked, this, std::move(handlers.digital_set));
  connect(poll_button, &QPushButton::clicked, this, std::move(handlers.digital_poll));
}

void DigitalPanel::setPinNumber(int pin) { digital_label_1->setText(QString::number(pin)); }

// The partly checked state of a failed read counts as 0 here, like an unticked box.
int DigitalPanel::boxState() const { return Checkbutton_1->checkState() == Qt::Checked ? 1 : 0; }

void DigitalPanel::showAsOutput() {
  showDirection(output_button, input_button);
  poll_button->setEnabled(false);
  Checkbutton_1->setEnabled(true);
  Checkbutton_1->setText(QString());
  Checkbutton_1->setCheckState(Qt::PartiallyChecked);
  // An output's box shows what it was set to, not a reading that goes stale.
  forgetReadout(*Checkbutton_1);
}

void DigitalPanel::showAsInput() {
  showDirection(input_button, output_button);
  poll_button->setEnabled(true);
  Checkbutton_1->setEnabled(false);
}

void DigitalPanel::showInputRead(std::optional<std::uint8_t> level) {
  if (poll_button->isEnabled()) showRefreshed(*Checkbutton_1);
  if (!level) {
    // Neither ticked nor unticked: the level is not known.
    Checkbutton_1->setCheckState(Qt::PartiallyChecked);
    Checkbutton_1->setText(kNoAnswerText);
    return;
  }
  Checkbutton_1->setTristate(false);
  Checkbutton_1->setText(QString());
  Checkbutton_1->setCheckState(*level != 0 ? Qt::Checked : Qt::Unchecked);
}

void DigitalPanel::showDirection(QPushButton* selected, QPushButton* other) {
  // Counts each press, even one that repeats the direction already shown. A reading asked for at
  // count 2 no longer matches once a press has made it 3.
  ++directionChanges_;
  setBackground(selected, kSelectedColour);
  setBackground(other, kOtherColour);
}

}  // namespace nuv::console
