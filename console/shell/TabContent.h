#pragma once

#include <vector>

#include "console/core/ConnectionInfo.h"

class QWidget;

namespace nuv::console {

// The panels of one tab, one column per hub.
class TabContent {
 public:
  virtual ~TabContent() = default;
  // Builds the columns into `frame`, which CONNECT has emptied; one column per hub.
  virtual void build(QWidget* frame, const ConnectionInfo& hubs) = 0;
  // Marks the columns of the hubs (by module number) that did not answer their last
  // exchange, and unmarks the others.
  virtual void showAnswering(const std::vector<bool>& answering) = 0;
  // Every motor and servo of hub `module` was disabled behind the panels' back (a
  // self-test): the panels that show a running output show it off. Most tabs show none.
  virtual void showSwitchedOff(int /*module*/) {}
};

}  // namespace nuv::console
