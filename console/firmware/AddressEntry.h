#pragma once

#include <QString>
#include <QValidator>
#include <optional>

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
// one from 1 to 255.
std::optional<int> requestedAddress(const QString& text);

}  // namespace nuv::console
