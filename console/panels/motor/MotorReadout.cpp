#include "console/panels/motor/MotorReadout.h"

#include "console/widgets/PanelWidgets.h"
#include "link/LinkError.h"

namespace nuv::console {

QString readoutValue(std::int64_t value) { return QString::number(value).rightJustified(3); }

QString readoutValue(const LinkError& failure) {
  switch (failure.reason()) {
    case LinkError::Reason::NoAnswer:
      return kNoAnswerText;
    case LinkError::Reason::SerialFault:
      return "port closed";
    case LinkError::Reason::UnexpectedAnswer:
      return "bad answer";
  }
  return "unreadable";
}

QString motorReadout(const QString& current, const QString& position) {
  return QString("Current (mA): %1\n\nEncoder: %2").arg(current, position);
}

}  // namespace nuv::console
