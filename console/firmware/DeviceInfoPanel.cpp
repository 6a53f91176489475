/*
 * Builds a row of button, module label and address entry, and forwards clicks to the callback it
 * was given. The panel does not read or check the entry on a click; code that reacts to it can get
 * the text through entryText() and put an address back with showAddress().
 */
#include "console/firmware/DeviceInfoPanel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "console/firmware/AddressEntry.h"
#include "console/widgets/PanelWidgets.h"

namespace nuv::console {
namespace {

constexpr int kWidgetCharacters = 10;
constexpr int kMargin = 5;

}  // namespace

DeviceInfoPanel::DeviceInfoPanel(int module, std::function<void()> set_address_callback,
                                 QWidget* parent)
    : QFrame(parent) {
  setObjectName("device_info");
  auto* row = new QHBoxLayout(this);

  Set_address_button = new QPushButton("Set Address", this);
  Set_address_button->setObjectName("Set_address_button");
  Set_address_button->setMinimumWidth(charactersWide(*Set_address_button, kWidgetCharacters));
  connect(Set_address_button, &QPushButton::clicked, this,
          [callback = std::move(set_address_callback)] { callback(); });
  row->addWidget(Set_address_button);

  device_label = new QLabel("Module: " + QString::number(module), this);
  device_label->setObjectName("device_label");
  device_label->setTextFormat(Qt::PlainText);
  device_label->setMinimumWidth(charactersWide(*device_label, kWidgetCharacters));
  device_label->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
  row->addWidget(device_label);

  addr_entry = namedEntry("addr_entry", kWidgetCharacters, this);
  // The validator makes the entry its parent and installs itself there, so no pointer is kept
  // here.
  new AddressValidator(*addr_entry);
  row->addWidget(addr_entry);
  row->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
}

QString DeviceInfoPanel::entryText() const { return addr_entry->text(); }

void DeviceInfoPanel::showAddress(int address) {
  // insert() adds at the cursor, so old text has to go first: with "12" left and the cursor behind
  // it, inserting 5 would give 125. The validator refuses a number outside 1 to 254, and the entry
  // then stays empty.
  addr_entry->clear();
  addr_entry->insert(QString::number(address));
}

}  // namespace nuv::console
