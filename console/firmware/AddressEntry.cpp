/*
 * Checks hub addresses at two moments: while the user types and when the address is to be set.
 * AddressValidator judges an edit with validate_float, against the last text the entry kept. On a
 * click, requestedAddress turns the text into a number and addressRefusal decides whether the hub
 * may take it, since deletions can leave an empty entry or a 0.
 */
#include "console/firmware/AddressEntry.h"

#include <QLineEdit>
#include <algorithm>

namespace nuv::console {
namespace {

constexpr int kLowestAddress = 1;
constexpr int kHighestTypedAddress = 254;
constexpr int kHighestAddress = 255;

// The text an edit from `before` to `after` inserted: what lies between their common
// beginning and their common end.
QString insertedText(const QString& before, const QString& after) {
  // From "12" to "152" the head is 1 and the tail 1, which leaves "5".
  qsizetype head = 0;
  while (head < before.size() && head < after.size() && before[head] == after[head]) ++head;
  qsizetype tail = 0;
  // The tail may not overlap the head: from "11" to "111" the head takes 2, the tail stays 0, and
  // the inserted text is one "1".
  while (tail < before.size() - head && tail < after.size() - head &&
         before[before.size() - 1 - tail] == after[after.size() - 1 - tail]) {
    ++tail;
  }
  return after.mid(head, after.size() - head - tail);
}

}  // namespace

bool validate_float(const QString& prior_value, const QString& value_if_allowed) {
  const QString inserted = insertedText(prior_value, value_if_allowed);
  if (inserted.isEmpty()) return true;
  if (!std::all_of(inserted.begin(), inserted.end(),
                   [](QChar c) { return c >= u'0' && c <= u'9'; })) {
    return false;
  }
  // Checks the whole text, not the inserted part: a 5 typed after 25 gives 255 and is refused.
  bool number = false;
  const int value = value_if_allowed.toInt(&number, 10);
  return number && value >= kLowestAddress && value <= kHighestTypedAddress;
}

AddressValidator::AddressValidator(QLineEdit& entry) : QValidator(&entry), accepted_(entry.text()) {
  entry.setValidator(this);
  // The entry reports each change it kept; that text is the prior value of the next edit.
  connect(&entry, &QLineEdit::textChanged, this, [this](const QString& text) { accepted_ = text; });
}

QValidator::State AddressValidator::validate(QString& input, int& /*position*/) const {
  // Invalid makes the line edit drop the edit; Intermediate is never returned.
  return validate_float(accepted_, input) ? Acceptable : Invalid;
}

std::optional<int> requestedAddress(const QString& text) {
  bool number = false;
  const int value = text.toInt(&number, 10);
  if (!number || value < 0 || value > kHighestAddress) return std::nullopt;
  return value;
}

std::optional<QString> addressRefusal(int requested, int module,
                                      const std::vector<std::uint8_t>& addresses) {
  if (requested < kLowestAddress || requested > kHighestTypedAddress) {
    return QString("Address %1 cannot be given to a hub: choose one from %2 to %3.")
        .arg(requested)
        .arg(kLowestAddress)
        .arg(kHighestTypedAddress);
  }
  for (std::size_t other = 0; other < addresses.size(); ++other) {
    // The hub's own entry is skipped, so it may be given the address it already has.
    if (static_cast<int>(other) != module && addresses[other] == requested) {
      return QString(
                 "Module %1 already has address %2. Two hubs at one address answer together, "
                 "and neither can be reached alone: choose an address no other hub has.")
          .arg(other)
          .arg(requested);
    }
  }
  return std::nullopt;
}

}  // namespace nuv::console
