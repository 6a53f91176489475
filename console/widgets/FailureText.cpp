/*
 * Turns the reason carried by a LinkError into the few words a readout shows in place of its
 * value.
 */
#include "console/widgets/FailureText.h"

#include "console/widgets/PanelWidgets.h"
#include "link/LinkError.h"

namespace nuv::console {

QString failureText(const LinkError& failure) {
  switch (failure.reason()) {
    case LinkError::Reason::NoAnswer:
      return kNoAnswerText;
    case LinkError::Reason::SerialFault:
      return "port closed";
    case LinkError::Reason::UnexpectedAnswer:
      return "bad answer";
    case LinkError::Reason::NoDevice:
      return "no device";
    case LinkError::Reason::Cancelled:
      return "stopped";
  }
  // Reached for a reason that no case above names.
  return "unreadable";
}

}  // namespace nuv::console
