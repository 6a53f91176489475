/*
 * Formats motor readings as text for the panel's label.
 */
#include "console/panels/motor/MotorReadout.h"

namespace nuv::console {

// Pads short numbers only: 7 becomes "  7", while 12345 stays whole.
QString readoutValue(std::int64_t value) { return QString::number(value).rightJustified(3); }

QString motorReadout(const QString& current, const QString& position) {
  // One arg() call fills both places, so a "%2" inside the first text would not be replaced.
  return QString("Current (mA): %1\n\nEncoder: %2").arg(current, position);
}

}  // namespace nuv::console
