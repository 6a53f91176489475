#pragma once

#include <QString>
#include <QValidator>
#include <cstdint>
#include <optional>
#include <vector>

class QLineEdit;

namespace nuv::console {

// The address entry's rule for one edit from `prior_value` to `value_if_allowed`. An edit
// that inserts nothing (a deletion) is always accepted, so the entry may become empty or
// hold 0. An edit that inserts text is accepted only when every inserted character is a
// decimal digit and the whole new text is a number from 1 to 254. A replacement counts as
// a deletion followed by an insertion.
bool validate_float(const QString& prior_value, const QString& value_if_allowed);

// Applies validate_float to every edit of one entry, the console's own included (they go
// through QLineEdit::clear() and insert()). A refused edit leaves the entry unchanged.
class AddressValidator : public QValidator {
 public:
  // Installs itself on `entry`, which owns it.
  explicit AddressValidator(QLineEdit& entry);

  State validate(QString& input, int& position) const override;

 private:
  QString accepted_;  // the entry's text before the edit being validated
};

// The address a "Set Address" click asks for: the entry read as a decimal number, if it is
// one from 0 to 255 (addressRefusal() then says whether it may be given).
std::optional<int> requestedAddress(const QString& text);

// Why hub `module` of a chain whose hubs have `addresses` (by module number) may not take
// address `requested`, as a sentence for the user; nothing when it may. 0 is the broadcast
// address and 255 no hub's; an address another hub has would leave two hubs answering as
// one, neither of them reachable alone.
std::optional<QString> addressRefusal(int requested, int module,
                                      const std::vector<std::uint8_t>& addresses);

}  // namespace nuv::console
